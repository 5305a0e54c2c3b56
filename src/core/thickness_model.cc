#include "core/thickness_model.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/conversions.h"
#include "core/core_messages.h"
#include "core/vector_clones.h"

namespace densora {
namespace {

// Keeps a table within reach of memory even on a detector of extreme
// proportions (the per-detector limit grows with its width plus height).
constexpr int64_t kAbsoluteMaxEntries = int64_t{1} << 26;

double Chord(const TModel& t, bool halfRound, double dx) {
  const double len = std::sqrt(dx * dx + t.DelZr2);
  // Rays shorter than 0.1 cm are divided by 0.1 instead (NaN stays NaN).
  const double m = std::isnan(len) ? len : std::max(len, 0.1);
  const double ux = dx / m;
  const double uz = t.DelZr / m;
  const double sAxis = (t.Zra - t.Zrs) / uz;
  const double a = ux * ux + uz * uz;
  const double b = 2 * ux * (t.Xrs - t.Xra) + 2 * uz * (t.Zrs - t.Zra);
  const double d = b * b - 4 * a * t.C;
  if (!(d > 0)) return 0;  // misses, touches, or not a number
  const double root = std::sqrt(d);
  const double s1 = (-b - root) / (2 * a);
  const double s2 = (-b + root) / (2 * a);
  if (!halfRound) return s2 - s1;
  if (sAxis < s1) return s2 - s1;                   // enters below the flat face
  if (s1 < sAxis && sAxis < s2) return s2 - sAxis;  // the face cuts the chord
  return 0;                                         // wholly above the face
}

}  // namespace

Status TModel::CalculateTxz2Table(int64_t maxEntries) {
  const double quotient = (XrMax - XrMin) / XrStep;
  if (!std::isfinite(quotient)) return Status::Error(kMsgThicknessModel);
  const int64_t nVals = TruncToInt64(quotient) + 1;
  if (nVals < 0 || nVals > maxEntries) return Status::Error(kMsgThicknessModel);

  const bool halfRound = CoreType == "HR";
  std::vector<double> table(static_cast<size_t>(nVals));
  for (int64_t k = 0; k < nVals; ++k) {
    const double dx = static_cast<double>(k) * XrStep + XrMin - Xrs;
    const double chord = Chord(*this, halfRound, dx);
    table[static_cast<size_t>(k)] = chord * chord;
  }
  Txz2Table = std::move(table);
  return Status::Ok();
}

int64_t MaxTxz2Entries(const ImgProcessor& proc) {
  // Initialize bounds both sizes by 2^31, so this cannot overflow.
  const int64_t perDetector = 64 * (proc.Cfg.WidthPxDet + proc.Cfg.HeightPxDet) + 1024;
  return std::min(perDetector, kAbsoluteMaxEntries);
}

StatusOr<TModel> newTModel(const ImgProcessor& proc, double theta, double offset) {
  const Configuration& cfg = proc.Cfg;
  TModel t;
  t.CoreType = proc.CoreType;
  t.R = proc.CoreDiameter / 2;
  const double rad = theta * kDegToRad;
  t.Cos0 = std::cos(rad);
  t.Sin0 = std::sin(rad);
  t.Xra = (offset + proc.Xc) * t.Cos0 - proc.Yc * t.Sin0;
  // y' is the position along the axis, whose direction is (Sin0, Cos0):
  // X*Sin0 + Y*Cos0. (X*Sin0 - Y*Cos0 would be no coordinate of the axis for
  // a turned core, and stretched rays wrongly away from the middle row.)
  t.Yra = proc.Xc * t.Sin0 + proc.Yc * t.Cos0;
  t.Zra = cfg.CoreHeight + t.R;
  t.Xrs = proc.Xc * t.Cos0 - proc.Yc * t.Sin0;
  t.Yrs = proc.Xc * t.Sin0 + proc.Yc * t.Cos0;
  t.Zrs = cfg.SrcHeight;
  t.DelZr = 0 - cfg.SrcHeight;
  t.DelZr2 = t.DelZr * t.DelZr;
  t.C = (t.Xrs * t.Xrs - 2 * t.Xrs * t.Xra + t.Xra * t.Xra) +
        (t.Zrs * t.Zrs - 2 * t.Zrs * t.Zra + t.Zra * t.Zra - t.R * t.R);
  t.XrStep = cfg.CmPerPx / 2;
  t.XrMin = t.Xrs + t.DelZr * ((t.Xra - t.R - t.Xrs) / (t.Zra + t.R - t.Zrs));
  t.XrMax = t.Xrs + t.DelZr * ((t.Xra + t.R - t.Xrs) / (t.Zra + t.R - t.Zrs));
  try {
    Status status = t.CalculateTxz2Table(MaxTxz2Entries(proc));
    if (!status.ok()) return status;
  } catch (const std::bad_alloc&) {
    return Status::Error(kMsgThicknessModel);
  }
  return t;
}

namespace {

// The per-column quotient q and stretch factor of one row, in a loop with
// no look-up and no branch, which the compiler turns into vector
// instructions (each value is the same IEEE operation as the plain loop's).
DENSORA_VECTOR_CLONES
void RowGeometry(const double* xd, int64_t cols, double ySin, double yCos, const TModel& t,
                 double* q, double* stretch) {
  const double cos0 = t.Cos0, sin0 = t.Sin0, xrMin = t.XrMin, xrStep = t.XrStep;
  const double xrs = t.Xrs, yrs = t.Yrs, delZr2 = t.DelZr2;
  for (int64_t j = 0; j < cols; ++j) {
    const double x = xd[j];
    const double xp = x * cos0 - ySin;
    q[j] = (xp - xrMin) / xrStep;
    const double yp = x * sin0 + yCos;
    const double dx = xp - xrs;
    const double dy = yp - yrs;
    stretch[j] = 1 + dy * dy / (dx * dx + delZr2);
  }
}

}  // namespace

void ThicknessRow(const ImgProcessor& proc, const TModel& t, int64_t i, double* out) {
  const int64_t cols = proc.Cfg.WidthPxDet;
  if (t.Txz2Table.empty()) {  // -1 < q < 0 would still truncate to entry 0
    std::fill(out, out + cols, 0.0);
    return;
  }
  // One row of stretch factors per thread, kept between calls.
  thread_local std::vector<double> stretch;
  if (stretch.size() < static_cast<size_t>(cols)) stretch.resize(static_cast<size_t>(cols));
  const double y = proc.Yd[static_cast<size_t>(i)];
  // Products of the row's Y are the same whichever pixel forms them.
  RowGeometry(proc.Xd.data(), cols, y * t.Sin0, y * t.Cos0, t, out, stretch.data());

  const double* table = t.Txz2Table.data();
  const double n = static_cast<double>(t.Txz2Table.size());
  for (int64_t j = 0; j < cols; ++j) {
    const double q = out[j];
    // -1 < q < n is exactly "trunc(q) is an index"; NaN fails both tests.
    out[j] = (q > -1.0 && q < n) ? std::sqrt(table[static_cast<int64_t>(q)] * stretch[j]) : 0.0;
  }
}

StatusOr<Float64Grid> CalculateTModel(const ImgProcessor& proc, double theta, double offset) {
  StatusOr<TModel> model = newTModel(proc, theta, offset);
  if (!model.ok()) return model.status();
  try {
    Float64Grid tmodel(proc.Cfg.HeightPxDet, proc.Cfg.WidthPxDet);
    for (int64_t i = 0; i < proc.Cfg.HeightPxDet; ++i) ThicknessRow(proc, *model, i, tmodel[i]);
    return tmodel;
  } catch (const std::bad_alloc&) {
    return Status::Error(kMsgNoMemory);
  }
}

}  // namespace densora
