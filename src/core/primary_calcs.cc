#include "core/primary_calcs.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/core_messages.h"
#include "core/thickness_model.h"
#include "core/vector_clones.h"

namespace densora {

namespace {

// Step 2 and 3 for a row of attenuations d (replaced by f / Lstep): no
// look-up and no branch, so the loop runs on vector instructions, each
// value by the same IEEE operations as one pixel at a time.
DENSORA_VECTOR_CLONES
void WindowPositions(const ImgProcessor& proc, int64_t cols, const double* __restrict t,
                     double* __restrict d) {
  const double tmin = proc.Cfg.Tmin;
  const double tref = proc.Tref;
  const double omin = proc.Omin;
  const double window = proc.Omax - proc.Omin;
  const double lstep = proc.Lstep;
  for (int64_t j = 0; j < cols; ++j) {
    const double tj = t[j];
    const double scaled = d[j] * (tref / tj);
    const double dj = tj >= tmin ? scaled : d[j];
    double f = (dj - omin) / window;
    f = f < 0 ? 0 : f;
    f = f > 1 ? 1 : f;
    d[j] = f / lstep;
  }
}

// Steps 4 to 6 for the pixels [from, to). kMasked: the scale-bar mask is
// read; without it the mask is known to be 1 (keep) there.
template <bool kMasked>
inline void ContrastPixels(const ImgProcessor& proc, int64_t from, int64_t to, const double* q,
                           const double* t, const uint16_t* mask, uint16_t* out) {
  const double tedge = proc.Cfg.Tedge;
  const uint16_t* contrast = proc.IcontTable.data();
  const double nContrast = static_cast<double>(proc.IcontTable.size());
  const uint16_t white = proc.ImaxOutInt;
  for (int64_t j = from; j < to; ++j) {
    const double qj = q[j];
    // NaN (and, defensively, anything beyond the table) selects entry 0.
    const int64_t k = (qj >= 0 && qj < nContrast) ? static_cast<int64_t>(qj) : 0;
    uint16_t value = contrast[k];
    if constexpr (kMasked) {
      if (mask[j] == 0) {
        value = 0;
      } else if (mask[j] == 2) {
        value = white;
      }
    }
    const double tj = t[j];
    if (tedge > tj && tj > 0) value = 0;
    out[j] = value;
  }
}

}  // namespace

void PrimaryCalcsRow(const ImgProcessor& proc, int64_t i, const uint16_t* raw, const double* t,
                     uint16_t* out) {
  const int64_t cols = proc.Cfg.WidthPxDet;
  // One row of attenuations per thread, kept between calls. All of `raw` is
  // read before `out` is written, so the two may be the same row.
  thread_local std::vector<double> d;
  if (d.size() < static_cast<size_t>(cols)) d.resize(static_cast<size_t>(cols));
  const double* murhot = proc.MurhotTable.data();
  for (int64_t j = 0; j < cols; ++j) d[static_cast<size_t>(j)] = murhot[raw[j]];
  WindowPositions(proc, cols, t, d.data());

  const size_t row = static_cast<size_t>(i);
  const int64_t end = row < proc.IscaleEnd.size() ? std::min(proc.IscaleEnd[row], cols) : cols;
  const uint16_t* mask = proc.Iscale[i];
  ContrastPixels<true>(proc, 0, end, d.data(), t, mask, out);
  ContrastPixels<false>(proc, end, cols, d.data(), t, mask, out);
}

Uint16Grid PrimaryCalcs(const ImgProcessor& proc, const Uint16Grid& Iraw,
                        const Float64Grid& tmodel) {
  Uint16Grid out(proc.Cfg.HeightPxDet, proc.Cfg.WidthPxDet);
  for (int64_t i = 0; i < proc.Cfg.HeightPxDet; ++i) {
    PrimaryCalcsRow(proc, i, Iraw[i], tmodel[i], out[i]);
  }
  return out;
}

StatusOr<Uint16Grid> ProcessRaw(const ImgProcessor& proc, const Uint16Grid& Iraw, double theta,
                                double offset) {
  try {
    Uint16Grid out = Iraw;
    Status st = ProcessRawInPlace(proc, out, theta, offset);
    if (!st.ok()) return st;
    return out;
  } catch (const std::bad_alloc&) {
    return Status::Error(kMsgNoMemory);
  }
}

Status ProcessRawInPlace(const ImgProcessor& proc, Uint16Grid& image, double theta, double offset) {
  const int64_t rows = proc.Cfg.HeightPxDet;
  const int64_t cols = proc.Cfg.WidthPxDet;
  if (image.rows() != rows || image.cols() != cols) return Status::Error(kMsgImageSize);
  StatusOr<TModel> model = newTModel(proc, theta, offset);
  if (!model.ok()) return model.status();
  try {
    std::vector<double> thickness(static_cast<size_t>(cols));
    for (int64_t i = 0; i < rows; ++i) {
      ThicknessRow(proc, *model, i, thickness.data());
      // Pixel j of the row is read before it is written.
      PrimaryCalcsRow(proc, i, image[i], thickness.data(), image[i]);
    }
    return Status::Ok();
  } catch (const std::bad_alloc&) {
    return Status::Error(kMsgNoMemory);
  }
}

}  // namespace densora
