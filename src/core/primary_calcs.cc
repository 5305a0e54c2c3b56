#include "core/primary_calcs.h"

#include <new>
#include <vector>

#include "core/core_messages.h"
#include "core/thickness_model.h"

namespace densora {

void PrimaryCalcsRow(const ImgProcessor& proc, int64_t i, const uint16_t* raw, const double* t,
                     uint16_t* out) {
  const int64_t cols = proc.Cfg.WidthPxDet;
  const double tmin = proc.Cfg.Tmin;
  const double tedge = proc.Cfg.Tedge;
  const double tref = proc.Tref;
  const double omin = proc.Omin;
  const double window = proc.Omax - proc.Omin;
  const double lstep = proc.Lstep;
  const double* murhot = proc.MurhotTable.data();
  const uint16_t* contrast = proc.IcontTable.data();
  const double nContrast = static_cast<double>(proc.IcontTable.size());
  const uint16_t* mask = proc.Iscale[i];
  const uint16_t white = proc.ImaxOutInt;

  for (int64_t j = 0; j < cols; ++j) {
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
    if (mask[j] == 0) {
      value = 0;
    } else if (mask[j] == 2) {
      value = white;
    }
    if (tedge > tj && tj > 0) value = 0;
    out[j] = value;
  }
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
  const int64_t rows = proc.Cfg.HeightPxDet;
  const int64_t cols = proc.Cfg.WidthPxDet;
  if (Iraw.rows() != rows || Iraw.cols() != cols) return Status::Error(kMsgImageSize);
  StatusOr<TModel> model = newTModel(proc, theta, offset);
  if (!model.ok()) return model.status();
  try {
    Uint16Grid out(rows, cols);
    std::vector<double> thickness(static_cast<size_t>(cols));
    for (int64_t i = 0; i < rows; ++i) {
      ThicknessRow(proc, *model, i, thickness.data());
      PrimaryCalcsRow(proc, i, Iraw[i], thickness.data(), out[i]);
    }
    return out;
  } catch (const std::bad_alloc&) {
    return Status::Error(kMsgNoMemory);
  }
}

}  // namespace densora
