#include "core/primary_calcs.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/core_messages.h"
#include "core/thickness_model.h"

namespace densora {

namespace {

// The pixels [from, to) of one row. kMasked: the scale-bar mask is read;
// without it the mask is known to be 1 (keep) there.
template <bool kMasked>
inline void CalcPixels(const ImgProcessor& proc, int64_t from, int64_t to, const uint16_t* raw,
                       const double* t, const uint16_t* mask, uint16_t* out) {
  const double tmin = proc.Cfg.Tmin;
  const double tedge = proc.Cfg.Tedge;
  const double tref = proc.Tref;
  const double omin = proc.Omin;
  const double window = proc.Omax - proc.Omin;
  const double lstep = proc.Lstep;
  const double* murhot = proc.MurhotTable.data();
  const uint16_t* contrast = proc.IcontTable.data();
  const double nContrast = static_cast<double>(proc.IcontTable.size());
  const uint16_t white = proc.ImaxOutInt;

  for (int64_t j = from; j < to; ++j) {
    const double tj = t[j];
    double d = murhot[raw[j]];
    if (tj >= tmin) d = d * (tref / tj);
    double f = (d - omin) / window;
    if (f < 0) f = 0;
    if (f > 1) f = 1;
    const double q = f / lstep;
    // NaN (and, defensively, anything beyond the table) selects entry 0.
    const int64_t k = (q >= 0 && q < nContrast) ? static_cast<int64_t>(q) : 0;
    uint16_t value = contrast[k];
    if constexpr (kMasked) {
      if (mask[j] == 0) {
        value = 0;
      } else if (mask[j] == 2) {
        value = white;
      }
    }
    if (tedge > tj && tj > 0) value = 0;
    out[j] = value;
  }
}

}  // namespace

void PrimaryCalcsRow(const ImgProcessor& proc, int64_t i, const uint16_t* raw, const double* t,
                     uint16_t* out) {
  const int64_t cols = proc.Cfg.WidthPxDet;
  const size_t row = static_cast<size_t>(i);
  const int64_t end = row < proc.IscaleEnd.size() ? std::min(proc.IscaleEnd[row], cols) : cols;
  const uint16_t* mask = proc.Iscale[i];
  CalcPixels<true>(proc, 0, end, raw, t, mask, out);
  CalcPixels<false>(proc, end, cols, raw, t, mask, out);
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
