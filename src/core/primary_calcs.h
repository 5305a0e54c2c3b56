// The per-pixel calculation: raw count -> attenuation -> scaled to the
// reference thickness -> position in the attenuation window -> contrast
// curve, then the scale-bar mask and the blanking of the core's thin rim.
#pragma once

#include <cstdint>

#include "core/grid.h"
#include "core/img_processor.h"
#include "core/status.h"

namespace densora {

// Iraw and tmodel must have HeightPxDet x WidthPxDet values and no raw
// value may exceed ImaxInInt (the batch makes sure of both before calling).
Uint16Grid PrimaryCalcs(const ImgProcessor& proc, const Uint16Grid& Iraw,
                        const Float64Grid& tmodel);

// Row i: raw, t and out each hold WidthPxDet values.
void PrimaryCalcsRow(const ImgProcessor& proc, int64_t i, const uint16_t* raw, const double* t,
                     uint16_t* out);

// Iout for one image with the axis (theta degrees, offset cm), computing
// the thickness one row at a time instead of as a whole grid; the values
// equal PrimaryCalcs(proc, Iraw, CalculateTModel(proc, theta, offset)).
// Fails when the thickness model cannot be made, when Iraw has another size
// than the detector, or when memory runs out.
StatusOr<Uint16Grid> ProcessRaw(const ImgProcessor& proc, const Uint16Grid& Iraw, double theta,
                                double offset);

// The same output written over the raw image itself, row by row (each
// output row needs only its own raw row): no second image-sized buffer.
Status ProcessRawInPlace(const ImgProcessor& proc, Uint16Grid& image, double theta, double offset);

}  // namespace densora
