// Reproducible random numbers. std::uniform_real_distribution and
// std::normal_distribution are implementation-defined, so the generator
// turns the raw 64-bit output of std::mt19937_64 (which the standard pins
// down exactly) into numbers by explicit formulas.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

namespace densora::synth {

class SynthRandom {
 public:
  explicit SynthRandom(uint64_t seed) : engine_(seed) {}

  // Uniform in [0, 1): the top 53 bits as a binary fraction.
  double Uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

  double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

  // Standard normal by the Box-Muller transform; one value per call.
  double Gaussian() {
    const double u1 = 1.0 - Uniform();  // (0, 1]: the logarithm stays finite
    const double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace densora::synth
