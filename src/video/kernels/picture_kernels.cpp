#include "video/kernels/picture_kernels.h"

#include "platform/cpu.h"

namespace vantrel {

extern const PictureKernelVariant PICTURE_KERNEL_VARIANTS[] = {
    {"scalar", 0, {convertRowHalf_c, convertRowFull_c, splitPairs_c, mergePairs_c}},
};
extern const int PICTURE_KERNEL_VARIANT_COUNT = sizeof(PICTURE_KERNEL_VARIANTS) / sizeof(PICTURE_KERNEL_VARIANTS[0]);

PictureKernels selectPictureKernels(uint32_t cpuFlags) {
    PictureKernels chosen = PICTURE_KERNEL_VARIANTS[0].kernels;
    for (const PictureKernelVariant& v : PICTURE_KERNEL_VARIANTS) {
        if ((cpuFlags & v.requiredFlags) != v.requiredFlags) continue;
        const PictureKernels& k = v.kernels;
        if (k.convertRowHalf) chosen.convertRowHalf = k.convertRowHalf;
        if (k.convertRowFull) chosen.convertRowFull = k.convertRowFull;
        if (k.splitPairs) chosen.splitPairs = k.splitPairs;
        if (k.mergePairs) chosen.mergePairs = k.mergePairs;
    }
    return chosen;
}

const char* selectedPictureVariant(uint32_t cpuFlags) {
    const char* name = PICTURE_KERNEL_VARIANTS[0].name;
    for (const PictureKernelVariant& v : PICTURE_KERNEL_VARIANTS)
        if ((cpuFlags & v.requiredFlags) == v.requiredFlags && v.kernels.convertRowHalf) name = v.name;
    return name;
}

}  // namespace vantrel
