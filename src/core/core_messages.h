// The fixed messages of the processing core's failures. The batch logs them
// as they are (or in its three-value "<message> <file> will not be processed."
// form for the per-image ones).
#pragma once

namespace densora {

inline constexpr const char* kMsgInvalidGeometry = "Invalid measurement geometry";
inline constexpr const char* kMsgInvalidDetector =
    "Invalid configuration values for detector and/or input data";
inline constexpr const char* kMsgNoMemory = "Not enough memory for the processing tables.";
inline constexpr const char* kMsgThicknessModel = "Thickness model cannot be made.";
inline constexpr const char* kMsgImageSize =
    "Image dimensions don't match those specified in the configuration.";
inline constexpr const char* kMsgAxisNotFound = "Core axis could not be detected.";

}  // namespace densora
