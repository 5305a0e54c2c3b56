/*
 * Turns the command line into SynthOptions, then SynthOptions plus an instrument Configuration
 * into SynthParams. ParseSynthArgs splits "--flag=value", handles help and the three switches
 * itself, and looks up every other flag in a static table of Setters. Double, OptDouble, Count and
 * Size build Setters that parse and range-check a value and store it through a member pointer.
 * ResolveSynthParams then applies the size overrides, checks the instrument and fills the unset
 * intensities from full scale and the core's thickest path.
 */
#include "synth/synth_options.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <map>

#include "synth/synth_config.h"

namespace densora::synth {
namespace {

// from_chars accepts no leading spaces or '+', and the end check rejects trailing text; an empty
// string fails. isfinite rejects "inf" and "nan", which from_chars would otherwise accept.
bool ParseDouble(const std::string& s, double* out) {
  double v = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, v);
  if (ec != std::errc() || ptr != end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Overflow fails with result_out_of_range; for unsigned types a leading '-' fails, so "--seed -1"
// is refused.
template <typename Int>
bool ParseInt(const std::string& s, Int* out) {
  Int v = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, v);
  if (ec != std::errc() || ptr != end) return false;
  *out = v;
  return true;
}

// For example: invalid value 'x' for --angle: expected a number.
Status BadValue(const std::string& flag, const std::string& value, const char* what) {
  return Status::Error("invalid value '" + value + "' for " + flag + ": expected " + what);
}

using Setter = std::function<Status(SynthOptions&, const std::string& flag, const std::string&)>;

// The member pointer lets one factory serve several fields; any finite number, including a
// negative one, is accepted.
Setter Double(double SynthOptions::*field) {
  return [field](SynthOptions& o, const std::string& f, const std::string& v) {
    double d = 0;
    if (!ParseDouble(v, &d)) return BadValue(f, v, "a number");
    o.*field = d;
    return Status::Ok();
  };
}

// Leaves the field unset unless given, and ResolveSynthParams uses an unset field to pick its
// default; negative values are refused.
Setter OptDouble(std::optional<double> SynthOptions::*field) {
  return [field](SynthOptions& o, const std::string& f, const std::string& v) {
    double d = 0;
    if (!ParseDouble(v, &d) || d < 0) return BadValue(f, v, "a number >= 0");
    o.*field = d;
    return Status::Ok();
  };
}

Setter Count(int SynthOptions::*field) {
  return [field](SynthOptions& o, const std::string& f, const std::string& v) {
    int n = 0;
    if (!ParseInt(v, &n) || n < 0 || n > 1000) return BadValue(f, v, "an integer 0 to 1000");
    o.*field = n;
    return Status::Ok();
  };
}

// The same 1 to 65535 range as CheckInstrument enforces.
Setter Size(std::optional<int64_t> SynthOptions::*field) {
  return [field](SynthOptions& o, const std::string& f, const std::string& v) {
    int64_t n = 0;
    if (!ParseInt(v, &n) || n < 1 || n > 65535) return BadValue(f, v, "an integer 1 to 65535");
    o.*field = n;
    return Status::Ok();
  };
}

// The function-local static is built once, on the first call.
const std::map<std::string, Setter>& ValueOptions() {
  static const std::map<std::string, Setter> kOptions = {
      {"--config",
       [](SynthOptions& o, const std::string&, const std::string& v) {
         // An empty path is accepted and selects the demo instrument, as no --config does.
         o.ConfigPath = v;
         return Status::Ok();
       }},
      {"--out",
       [](SynthOptions& o, const std::string& f, const std::string& v) {
         if (v.empty()) return BadValue(f, v, "a file name");
         o.Out = v;
         return Status::Ok();
       }},
      {"--core",
       [](SynthOptions& o, const std::string& f, const std::string& v) {
         if (v == "full") {
           o.Shape = CoreShape::kFullRound;
         } else if (v == "half") {
           o.Shape = CoreShape::kHalfRound;
         } else {
           return BadValue(f, v, "full or half");
         }
         return Status::Ok();
       }},
      {"--diameter",
       [](SynthOptions& o, const std::string& f, const std::string& v) {
         double d = 0;
         if (!ParseDouble(v, &d) || d <= 0) return BadValue(f, v, "a number > 0");
         o.Diameter = d;
         return Status::Ok();
       }},
      {"--angle", Double(&SynthOptions::AngleDeg)},
      {"--offset", Double(&SynthOptions::Offset)},
      {"--i0", OptDouble(&SynthOptions::I0)},
      {"--mu", OptDouble(&SynthOptions::Mu)},
      {"--noise", OptDouble(&SynthOptions::Noise)},
      {"--dark", OptDouble(&SynthOptions::Dark)},
      {"--seed",
       [](SynthOptions& o, const std::string& f, const std::string& v) {
         uint64_t n = 0;
         if (!ParseInt(v, &n)) return BadValue(f, v, "an unsigned integer");
         o.Seed = n;
         return Status::Ok();
       }},
      {"--layers", Count(&SynthOptions::Layers)},
      {"--cracks", Count(&SynthOptions::Cracks)},
      {"--voids", Count(&SynthOptions::Voids)},
      {"--width", Size(&SynthOptions::Width)},
      {"--height", Size(&SynthOptions::Height)},
      {"--byte-order",
       [](SynthOptions& o, const std::string& f, const std::string& v) {
         if (v == "little") {
           o.Layout.BigEndian = false;
         } else if (v == "big") {
           o.Layout.BigEndian = true;
         } else {
           return BadValue(f, v, "little or big");
         }
         return Status::Ok();
       }},
      {"--compression",
       [](SynthOptions& o, const std::string& f, const std::string& v) {
         if (!ParseCompression(v, &o.Layout.Compression)) {
           return BadValue(f, v, "none, lzw, deflate or packbits");
         }
         return Status::Ok();
       }},
      {"--tiles",
       [](SynthOptions& o, const std::string& f, const std::string& v) {
         // The value is split at the first 'x', so "256x128" gives 256 and 128, while "16x16x16"
         // fails because "16x16" has trailing text.
         const size_t x = v.find('x');
         int w = 0;
         int h = 0;
         if (x == std::string::npos || !ParseInt(v.substr(0, x), &w) ||
             !ParseInt(v.substr(x + 1), &h) || w < 16 || h < 16 || w % 16 != 0 || h % 16 != 0 ||
             w > 4096 || h > 4096) {
           return BadValue(f, v, "WxH, multiples of 16 from 16 to 4096");
         }
         o.Layout.TileWidth = w;
         o.Layout.TileHeight = h;
         return Status::Ok();
       }},
  };
  return kOptions;
}

}  // namespace

StatusOr<SynthOptions> ParseSynthArgs(const std::vector<std::string>& args) {
  SynthOptions o;
  for (size_t k = 0; k < args.size(); ++k) {
    std::string flag = args[k];
    std::optional<std::string> value;
    // Only arguments that begin with "--" are split, at their first '=', so "--out=a=b" gives the
    // value "a=b" and "-h=1" stays one unknown option.
    if (const size_t eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
    }
    // Parsing goes on after help, so a later error is still returned.
    if (flag == "--help" || flag == "-h") {
      o.Help = true;
      continue;
    }
    // A switch given with "=value" is refused.
    if (flag == "--sidecar" || flag == "--homogeneous" || flag == "--predictor") {
      if (value) return Status::Error("option " + flag + " takes no value");
      if (flag == "--sidecar") o.Sidecar = true;
      if (flag == "--homogeneous") o.Homogeneous = true;
      if (flag == "--predictor") o.Layout.Predictor = true;
      continue;
    }
    auto it = ValueOptions().find(flag);
    if (it == ValueOptions().end()) return Status::Error("unknown option '" + flag + "'");
    if (!value) {
      // The next argument is taken as the value even if it starts with "--", so "--out --sidecar"
      // names the file "--sidecar".
      if (k + 1 >= args.size()) return Status::Error("option " + flag + " needs a value");
      value = args[++k];
    }
    // A repeated option overwrites its field, so the last one wins.
    if (Status st = it->second(o, flag, *value); !st.ok()) return st;
  }
  // Checked after every argument has been read, so the order of --predictor and --compression does
  // not matter.
  if (o.Layout.Predictor && o.Layout.Compression != TiffCompression::kLzw &&
      o.Layout.Compression != TiffCompression::kDeflate) {
    return Status::Error("option --predictor needs --compression lzw or deflate");
  }
  return o;
}

StatusOr<SynthParams> ResolveSynthParams(const SynthOptions& o, const Configuration& cfg_in) {
  SynthParams p;
  p.Cfg = cfg_in;
  // The overrides go in before CheckInstrument so that they are checked too.
  if (o.Width) p.Cfg.WidthPxDet = *o.Width;
  if (o.Height) p.Cfg.HeightPxDet = *o.Height;
  if (Status st = CheckInstrument(p.Cfg); !st.ok()) return st;
  // The negated form also fails on NaN.
  if (!(p.Cfg.CoreHeight + o.Diameter < p.Cfg.SrcHeight)) {
    return Status::Error(
        "the core does not fit below the source (CoreHeight + diameter >= "
        "SrcHeight)");
  }
  const double full = FullScale(p.Cfg);
  p.Shape = o.Shape;
  p.Diameter = o.Diameter;
  p.AngleDeg = o.AngleDeg;
  p.Offset = o.Offset;
  // Defaults are fractions of full scale; for a full scale of 1000, Dark is 20, I0 is 900 - 20 =
  // 880 and Noise is 3.
  p.Dark = o.Dark.value_or(std::round(0.02 * full));
  p.I0 = o.I0.value_or(std::round(0.9 * full) - p.Dark);
  // Thickest path: through the axis, the diameter (full) or radius (half).
  const double thickest = o.Shape == CoreShape::kHalfRound ? o.Diameter / 2 : o.Diameter;
  // exp(-mu * thickest) = 1/4, so the thickest path passes a quarter of I0; a 6.6 cm full core
  // gives mu of about 0.21 per cm, and a half core about 0.42.
  p.Mu = o.Mu.value_or(std::log(4.0) / thickest);
  // --homogeneous zeroes noise and all features even when they are given explicitly.
  p.Noise = o.Homogeneous ? 0 : o.Noise.value_or(0.003 * full);
  p.Seed = o.Seed;
  p.Layers = o.Homogeneous ? 0 : o.Layers;
  p.Cracks = o.Homogeneous ? 0 : o.Cracks;
  p.Voids = o.Homogeneous ? 0 : o.Voids;
  return p;
}

// The exit statuses at the end of the text are the ones main returns.
std::string SynthHelpText() {
  return R"(Usage: densora-synth [OPTIONS]

Writes a synthetic raw 16-bit X-ray transmission image of a core lying
between a point source and a flat detector:
  raw = dark + I0 * exp(-integral of mu along the ray) + noise,
rounded and clipped to 0 .. 2^Bits - 1. The path of each ray through the
core is computed exactly in 3D.

Instrument and output:
  --config PATH        setup.cfg to take the geometry from (SrcHeight,
                       CoreHeight, HeightPxDet, WidthPxDet, CmPerPx, Bits);
                       default: the built-in demo instrument (2048 x 2048)
  --width N            override the detector width in pixels
  --height N           override the detector height in pixels
  --out FILE           output TIFF file (default synth-core.tif)
  --sidecar            also write FILE.json with the true geometry and
                       parameters (angle, offset, diameter, I0, mu, features,
                       and the processing settings that match them)
  --byte-order ORDER   little (default) or big
  --compression C      none (default), lzw, deflate or packbits
  --tiles WxH          write tiles of W x H pixels (multiples of 16)
                       instead of strips
  --predictor          horizontal differencing before LZW or Deflate

Core:
  --core full|half     full-round core, or half-round (lower half, flat face
                       up towards the source); default full
  --diameter CM        core diameter in cm (default 6.6)
  --angle DEG          axis angle: direction (sin a, cos a) in the detector
                       plane, 0 = along the columns (default 0)
  --offset CM          sideways shift of the axis along X, at the height of
                       the axis, at the middle row (default 0)

Intensities:
  --i0 COUNTS          open-beam counts above the dark offset
                       (default 0.9 * full scale minus the dark offset)
  --dark COUNTS        dark-current offset added everywhere
                       (default 0.02 * full scale)
  --mu PER_CM          attenuation of the core material, 1/cm (default
                       ln(4) / thickest path, so the core's centre shows
                       about a quarter of the open beam)
  --noise SIGMA        standard deviation of the Gaussian noise in counts
                       (default 0.003 * full scale)
  --seed N             seed of the features and the noise (default 1);
                       the same seed gives the same image

Structure:
  --layers N           density layers along the core, +-20 % (default 5)
  --cracks N           thin low-density slabs across the core (default 2)
  --voids N            small empty spheres inside the core (default 3)
  --homogeneous        no layers, cracks, voids or noise

  --help, -h           show this help

Values may also be given as --option=value. Exit status: 0 on success,
1 when the configuration cannot be read or the file cannot be written,
2 for a bad command line.
)";
}

}  // namespace densora::synth
