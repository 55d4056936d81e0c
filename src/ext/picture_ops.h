#pragma once

#include <cstdint>

#include "ext/picture.h"
#include "video/kernels/picture_kernels.h"

namespace vantrel {

// The fixed-point set of a valid YUV picture's matrix and range.
const YuvToRgbMatrix& yuvToRgbMatrix(const VantrelPicture& picture);

// The picture operations on pictures that passed every check of their
// export (formats, sizes, no overlap); none can fail.
void convertPicture(const PictureKernels& kernels, const VantrelPicture& src, const VantrelPicture& dst);
void rotatePicture(const PictureKernels& kernels, const VantrelPicture& src, const VantrelPicture& dst,
                   uint32_t transform);
void repackPicture(const PictureKernels& kernels, const VantrelPicture& src, const VantrelPicture& dst);

}  // namespace vantrel
