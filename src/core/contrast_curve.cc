// The contrast curve: a blend of two raised sines falling from white at the
// bright end of the attenuation window to black at its dark end. The bent
// term raises the normalised attenuation to the power that puts the
// window's peak on mid-grey.
#include <cmath>

#include "core/conversions.h"
#include "core/img_processor.h"

namespace densora {

std::vector<uint16_t> ContrastTable(double Omin, double Opeak, double Omax, double Lstep,
                                    double ImaxOutFlt) {
  constexpr double kPi = 3.141592653589793;
  const double p = (Opeak - Omin) / (Omax - Omin);
  const double g = std::log(0.5) / std::log(p);
  const double w = std::pow(std::fabs(2 * (p - 0.5)), 2.0);
  const double u = 1 - w;
  const int64_t quotient = TruncToInt64(1 / Lstep);
  if (quotient < 0) return {};  // no entry can be made (also 1 / Lstep not finite)
  const int64_t nvals = quotient + 1;

  std::vector<uint16_t> table(static_cast<size_t>(nvals));
  for (int64_t k = 0; k < nvals; ++k) {
    const double x = static_cast<double>(k) * Lstep;
    const double a = 0.5 + 0.5 * std::sin(kPi * (x - 0.5));
    const double b = 0.5 + 0.5 * std::sin(kPi * (std::pow(x, g) - 0.5));
    const double m = b * u + a * (1 - u);
    table[static_cast<size_t>(k)] = ToUint16(ImaxOutFlt * (1 - m));
  }
  return table;
}

}  // namespace densora
