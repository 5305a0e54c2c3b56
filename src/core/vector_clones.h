// Hot loops without look-ups or branches are built twice: for the baseline
// x86-64 instruction set and for AVX2, picked at start by the CPU found.
// Both compute each element with the same IEEE operations (no fused
// multiply-add: contraction is off), so results are bit-identical.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define DENSORA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define DENSORA_VECTOR_CLONES
#endif
