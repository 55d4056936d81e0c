// The converter's filter as one dot product per output, read from the phase
// table as the x86 kernels do.  Every product is widened to 32 bits and
// rounded on its own before the sum, as the reference does, so the bytes are
// the same.  Four outputs at a time share the gain and the limit.
#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstring>

#include "audio/kernels/resampler_kernels.h"

namespace vantrel {
namespace {

// Rounded terms (c * x + 8192) >> 14 of 8 lanes, summed in pairs into acc.
// The rounding shift adds 2^13 before shifting, exactly the reference's
// term; |c * x| < 2^30, so no lane wraps.
inline int32x4_t addTerms(int32x4_t acc, const int16_t* row, const int16_t* x) {
    const int16x8_t c = vld1q_s16(row);
    const int16x8_t w = vld1q_s16(x);
    const int32x4_t a = vrshrq_n_s32(vmull_s16(vget_low_s16(c), vget_low_s16(w)), 14);
    const int32x4_t b = vrshrq_n_s32(vmull_high_s16(c, w), 14);
    return vaddq_s32(acc, vaddq_s32(a, b));
}

template <uint32_t kRowLength>
inline int32x4_t dot(const int16_t* row, const int16_t* x, uint32_t rowLength) {
    const uint32_t length = kRowLength ? kRowLength : rowLength;
    int32x4_t acc = vdupq_n_s32(0);
    for (uint32_t j = 0; j < length; j += 8) acc = addTerms(acc, row + j, x + j);
    return acc;
}

// ((sum >> 2) * gain + 4096) >> 13 on 4 lanes, limited to -32768..32767 by
// min and max (a saturating narrow would set the host's FPSR.QC).
// |v * gain| < 2^31 as in the reference.
inline int16x4_t finish(int32x4_t sum, int32x4_t gain) {
    const int32x4_t v = vmulq_s32(vshrq_n_s32(sum, 2), gain);
    const int32x4_t r = vshrq_n_s32(vaddq_s32(v, vdupq_n_s32(4096)), 13);
    return vmovn_s32(vminq_s32(vmaxq_s32(r, vdupq_n_s32(-32768)), vdupq_n_s32(32767)));
}

template <uint32_t kRowLength>
uint32_t run(ResamplerState* state, const ResamplerPhaseTable* table, int16_t* out) {
    ResamplerState& s = *state;
    const ResamplerPhaseTable& t = *table;
    const uint32_t m = t.keyCount;
    const uint32_t rowLength = t.rowLength;
    const int32x4_t gain = vdupq_n_s32(static_cast<int32_t>(s.gain & 0xFFFF));
    const PhaseRun p = phaseRun(s, t);
    const int16_t* base = p.base;
    const uint32_t step = p.step, count = p.count;
    uint32_t time = p.time;
    // The host's buffer may be odd: stores go through bytes.
    uint8_t* target = reinterpret_cast<uint8_t*>(out);
    uint32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        int32x4_t a[4];
        for (int o = 0; o < 4; ++o, time += step)
            a[o] = dot<kRowLength>(phaseRow(t.coefficients, m, rowLength, time), base + (time >> 15), rowLength);
        // Pairwise sums twice: lane o of the result is output o.
        const int32x4_t sums = vpaddq_s32(vpaddq_s32(a[0], a[1]), vpaddq_s32(a[2], a[3]));
        vst1_u8(target + 2 * k, vreinterpret_u8_s16(finish(sums, gain)));
    }
    for (; k < count; ++k, time += step) {
        const int32x4_t h =
            dot<kRowLength>(phaseRow(t.coefficients, m, rowLength, time), base + (time >> 15), rowLength);
        const int16_t sample = vget_lane_s16(finish(vdupq_n_s32(vaddvq_s32(h)), gain), 0);
        std::memcpy(target + 2 * k, &sample, 2);
    }
    s.time = time;
    return count;
}

}  // namespace

ResamplerFilterFn planResamplerFilter_neon(const ResamplerState&, const ResamplerPhaseTable& table) {
    return table.rowLength == 16 ? run<16> : run<0>;
}

}  // namespace vantrel

#endif
