// Any picture made into the device's: resampled to 320×240 and brought down to the
// sixteen greys by error diffusion.
#pragma once
#include <vector>

#include "lib/grey_png.h"
#include "tools/mkmedia/picture.h"

namespace mkmedia {

// How an image of another shape meets the screen: stretched to fill it, contained whole
// with white margins, or covering it with the middle kept and the rest cut off.
enum class Fit { Stretch, Contain, Cover };

// The image resampled to 320×240 greys 0..255, row by row (a triangle filter as wide as
// the reduction, so each screen pixel averages the pixels it covers; linear when enlarged).
std::vector<float> scale_to_screen(const greypng::Image& image, Fit fit);

// Floyd-Steinberg error diffusion, along the rows in alternate directions, to the values
// 0..15 (grey 17 × value). A grey that is already one of the sixteen is kept as it is.
Picture dither(const std::vector<float>& grey);

}  // namespace mkmedia
