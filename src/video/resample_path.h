#pragma once

// Which road a resample of ws x hs to wd x hd takes.  Header-only and free
// of the library's types, so that the vantrel tool asks the same rule when
// it explains a refusal.

#include <cstdint>

namespace vantrel {

enum class ResamplePath { Copy, Fast, General };

// Same-aspect reductions of sources with sides in multiples of 4 take the
// fast path; the ratios are compared exactly, in single precision.
inline ResamplePath resamplePath(uint32_t ws, uint32_t hs, uint32_t wd, uint32_t hd) {
    if (wd == ws && hd == hs) return ResamplePath::Copy;
    if (hs < hd || ws < wd) return ResamplePath::General;
    if (ws % 4 != 0 || hs % 4 != 0) return ResamplePath::General;
    const float srcAspect = static_cast<float>(ws) / static_cast<float>(hs);
    const float dstAspect = static_cast<float>(wd) / static_cast<float>(hd);
    return srcAspect == dstAspect ? ResamplePath::Fast : ResamplePath::General;
}

// The fast path decimates in steps of whole 4x4 blocks: it takes
// destination sides that are multiples of 4 (scale_fast.cpp's plan refuses
// the others).
inline bool fastPathTakes(uint32_t wd, uint32_t hd) { return wd % 4 == 0 && hd % 4 == 0; }

// Whether resample accepts the geometry, for sizes that pass frame
// validation.
inline bool resampleAccepts(uint32_t ws, uint32_t hs, uint32_t wd, uint32_t hd) {
    return resamplePath(ws, hs, wd, hd) != ResamplePath::Fast || fastPathTakes(wd, hd);
}

}  // namespace vantrel
