// The phase-table dot product of the AVX2 variant: 16 taps a step, each
// term from one rounding multiply (the phase table's term rows), and eight
// outputs at a time so that the horizontal sums, the gain and the limit run
// on vectors.  Same per-term rounding, so the same bytes.
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "audio/kernels/resampler_kernels.h"
#include "audio/kernels/x86/move_sse2.h"

namespace vantrel {
namespace {

// Which groups of 16 taps a row has, which of them hold coefficients of
// 16384 or more, and whose products may be summed in 16 bits; kGroups 0
// reads all three from the table.  kKeys, when not 0, is the table's
// keyCount (256 whenever the output rate is not below the input rate).
template <uint32_t kGroups, uint32_t kWholeFirst, uint32_t kWholeGroups, uint32_t kFold, uint32_t kKeys = 0>
struct Shape {
    static constexpr uint32_t kFixedGroups = kGroups;
    // One group of 16 taps, the wholes' own, nothing folded.
    static constexpr bool kOneGroup = kGroups == 1 && kWholeFirst == 0 && kWholeGroups == 1 && kFold == 0;
    uint32_t groups, wholeFirst, wholeGroups, fold, keys;
    explicit Shape(const ResamplerPhaseTable& t)
        : groups(kGroups ? kGroups : t.rowLength / 16),
          wholeFirst(kGroups ? kWholeFirst : t.wholeFirst),
          wholeGroups(kGroups ? kWholeGroups : t.wholeGroups),
          fold(kGroups ? kFold : t.foldMask),
          keys(kKeys ? kKeys : t.keyCount) {}
    // The table allows the folding the shape does.
    static bool fits(const ResamplerPhaseTable& t) {
        return t.rowLength == 16 * kGroups && t.wholeFirst == kWholeFirst && t.wholeGroups == kWholeGroups &&
               (t.foldMask & kFold) == kFold && (kKeys == 0 || t.keyCount == kKeys);
    }
};

// One output's sum of rounded terms (c * x + 8192) >> 14, spread over eight
// 32-bit lanes: (a * x + 16384) >> 15 per tap from pmulhrsw, plus x where
// the coefficient is 16384 or more (the row's wholes).  Each product is at
// most |a| in size; the products of the fold groups are summed in 16 bits
// first, the rest widened group by group.  termsOf(g) and wholesOf(g) give
// group g of the row's a and s; dot() reads them from the table's terms and
// wholes at the row's offset at.
template <typename S, typename TermsOf, typename WholesOf>
__attribute__((always_inline)) inline __m256i dotWith(const int16_t* x, const S& shape, TermsOf termsOf,
                                                      WholesOf wholesOf) {
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i acc = _mm256_setzero_si256();
    __m256i folded = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (uint32_t g = 0; g < shape.groups; ++g) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 16 * g));
        if (g - shape.wholeFirst < shape.wholeGroups) acc = _mm256_add_epi32(acc, _mm256_madd_epi16(w, wholesOf(g)));
        const __m256i t = _mm256_mulhrs_epi16(termsOf(g), w);
        if (g < 32 && (shape.fold >> g & 1)) {
            folded = _mm256_add_epi16(folded, t);
        } else {
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(t, ones));
        }
    }
    if (shape.fold) acc = _mm256_add_epi32(acc, _mm256_madd_epi16(folded, ones));
    return acc;
}

template <typename S>
__attribute__((always_inline)) inline __m256i dot(const ResamplerPhaseTable& table, uintptr_t at, const int16_t* x,
                                                  const S& shape) {
    const int16_t* row = table.terms + at;
    const int16_t* whole = table.wholes + at;
    return dotWith(
        x, shape,
        [&](uint32_t g) __attribute__((always_inline)) {
            return _mm256_load_si256(reinterpret_cast<const __m256i*>(row + 16 * g));
        },
        [&](uint32_t g) __attribute__((always_inline)) {
            return _mm256_load_si256(reinterpret_cast<const __m256i*>(whole + 16 * g));
        });
}

// With eight vector registers (32-bit x86), left to itself GCC interleaves
// the outputs of a whole-step run to share their row loads and then spills
// their partial sums; this ends one output's sum before the next begins.
__attribute__((always_inline)) inline __m256i settled(__m256i d) {
#if defined(__i386__)
    asm volatile("" : "+x"(d));
#endif
    return d;
}

// Six free general registers (32-bit x86): left to itself GCC gives each of
// the eight outputs of a step a time register of its own and spills them;
// this keeps the one.
__attribute__((always_inline)) inline uint32_t stepped(uint32_t time, uint32_t step) {
    time += step;
#if defined(__i386__)
    asm("" : "+r"(time));
#endif
    return time;
}

#if defined(__i386__)
// One output of a one-group row (see Shape::kOneGroup) for 32-bit x86, the
// row's offset and the window index read from *row and *start: GCC, left to
// itself, loads the offsets of a block's eight outputs at once and spills
// them, and gives the table's terms and wholes a register each, which the
// six free general registers cannot spare.  The same terms as dot().
__attribute__((always_inline)) inline __m256i dotOneGroup(const ResamplerPhaseTable& table, const uint32_t& row,
                                                          const uint32_t& start, const int16_t* base, __m256i ones) {
    __m256i acc, w;
    uint32_t at, from;
    asm("movl %[row], %[at]\n\t"
        "movl %[start], %[from]\n\t"
        "vmovdqu (%[base],%[from],2), %[w]\n\t"
        "vpmaddwd %c[wholes](%[table],%[at],2), %[w], %[acc]\n\t"
        "vpmulhrsw %c[terms](%[table],%[at],2), %[w], %[w]\n\t"
        "vpmaddwd %[ones], %[w], %[w]\n\t"
        "vpaddd %[w], %[acc], %[acc]"
        : [acc] "=&x"(acc), [w] "=&x"(w), [at] "=&r"(at), [from] "=&r"(from)
        : [row] "m"(row), [start] "m"(start), [table] "r"(&table), [base] "r"(base), [ones] "x"(ones),
          [terms] "i"(offsetof(ResamplerPhaseTable, terms)), [wholes] "i"(offsetof(ResamplerPhaseTable, wholes))
        : "memory");
    return acc;
}

// One output of an 80-tap row whose groups 0, 1, 3 and 4 fold and whose
// group 2 alone holds coefficients of 16384 or more (48000 to 8000), for
// 32-bit x86; dotFolded80Pair below does two, this the last of a run.
// Its eight vector registers hold the row's groups 0 and 1, group 2 split
// into a and s, the ones, the sum and two temporaries, and every window
// group is loaded once: GCC, left to itself, loads the row anew for each
// output and the window's group 2 twice, and that load traffic, not the
// multiplies, bounds the loop there.  The same terms as dot(), summed in
// the same widths.
__attribute__((always_inline)) inline __m256i dotFolded80(const int16_t* x, const int16_t* row, __m256i r0, __m256i r1,
                                                          __m256i a2, __m256i s2, __m256i ones) {
    __m256i acc, t, u;
    asm("vpmulhrsw (%[x]), %[r0], %[acc]\n\t"
        "vpmulhrsw 32(%[x]), %[r1], %[t]\n\t"
        "vpaddw %[t], %[acc], %[acc]\n\t"
        "vmovdqa 96(%[row]), %[t]\n\t"
        "vpmulhrsw 96(%[x]), %[t], %[t]\n\t"
        "vpaddw %[t], %[acc], %[acc]\n\t"
        "vmovdqa 128(%[row]), %[t]\n\t"
        "vpmulhrsw 128(%[x]), %[t], %[t]\n\t"
        "vpaddw %[t], %[acc], %[acc]\n\t"
        "vpmaddwd %[ones], %[acc], %[acc]\n\t"
        "vmovdqu 64(%[x]), %[t]\n\t"
        "vpmaddwd %[s2], %[t], %[u]\n\t"
        "vpaddd %[u], %[acc], %[acc]\n\t"
        "vpmulhrsw %[a2], %[t], %[t]\n\t"
        "vpmaddwd %[ones], %[t], %[t]\n\t"
        "vpaddd %[t], %[acc], %[acc]"
        : [acc] "=&x"(acc), [t] "=&x"(t), [u] "=&x"(u)
        : [x] "r"(x), [row] "r"(row), [r0] "x"(r0), [r1] "x"(r1), [a2] "x"(a2), [s2] "x"(s2), [ones] "x"(ones),
          "m"(*reinterpret_cast<const int16_t(*)[80]>(x)), "m"(*reinterpret_cast<const int16_t(*)[80]>(row)));
    return acc;
}

// Two outputs, at x and x + stride samples, of the same rows: lanes 0-1 and
// 4-5 the first's partial sums, 2-3 and 6-7 the second's (the pair's
// _mm256_hadd_epi32).  Groups 1, 3 and 4 of the row are loaded once for
// both, which leaves the second sum a register; the horizontal step is done
// here, so one value, not two, waits in memory for the next pair.
__attribute__((always_inline)) inline __m256i dotFolded80Pair(const int16_t* x, uint32_t stride, const int16_t* row,
                                                              __m256i r0, __m256i a2, __m256i s2, __m256i ones) {
    __m256i a, b, t, u;
    asm("vpmulhrsw (%[x]), %[r0], %[a]\n\t"
        "vpmulhrsw (%[x],%[st],2), %[r0], %[b]\n\t"
        "vmovdqa 32(%[row]), %[t]\n\t"
        "vpmulhrsw 32(%[x]), %[t], %[u]\n\t"
        "vpaddw %[u], %[a], %[a]\n\t"
        "vpmulhrsw 32(%[x],%[st],2), %[t], %[u]\n\t"
        "vpaddw %[u], %[b], %[b]\n\t"
        "vmovdqa 96(%[row]), %[t]\n\t"
        "vpmulhrsw 96(%[x]), %[t], %[u]\n\t"
        "vpaddw %[u], %[a], %[a]\n\t"
        "vpmulhrsw 96(%[x],%[st],2), %[t], %[u]\n\t"
        "vpaddw %[u], %[b], %[b]\n\t"
        "vmovdqa 128(%[row]), %[t]\n\t"
        "vpmulhrsw 128(%[x]), %[t], %[u]\n\t"
        "vpaddw %[u], %[a], %[a]\n\t"
        "vpmulhrsw 128(%[x],%[st],2), %[t], %[u]\n\t"
        "vpaddw %[u], %[b], %[b]\n\t"
        "vpmaddwd %[ones], %[a], %[a]\n\t"
        "vpmaddwd %[ones], %[b], %[b]\n\t"
        "vmovdqu 64(%[x]), %[t]\n\t"
        "vpmaddwd %[s2], %[t], %[u]\n\t"
        "vpaddd %[u], %[a], %[a]\n\t"
        "vpmulhrsw %[a2], %[t], %[t]\n\t"
        "vpmaddwd %[ones], %[t], %[t]\n\t"
        "vpaddd %[t], %[a], %[a]\n\t"
        "vmovdqu 64(%[x],%[st],2), %[t]\n\t"
        "vpmaddwd %[s2], %[t], %[u]\n\t"
        "vpaddd %[u], %[b], %[b]\n\t"
        "vpmulhrsw %[a2], %[t], %[t]\n\t"
        "vpmaddwd %[ones], %[t], %[t]\n\t"
        "vpaddd %[t], %[b], %[b]\n\t"
        "vphaddd %[b], %[a], %[a]"
        : [a] "=&x"(a), [b] "=&x"(b), [t] "=&x"(t), [u] "=&x"(u)
        : [x] "r"(x), [st] "r"(stride), [row] "r"(row), [r0] "x"(r0), [a2] "x"(a2), [s2] "x"(s2), [ones] "x"(ones),
          "m"(*reinterpret_cast<const int16_t(*)[80]>(x)), "m"(*reinterpret_cast<const int16_t(*)[80]>(x + stride)),
          "m"(*reinterpret_cast<const int16_t(*)[80]>(row)));
    return a;
}
#endif

// v = ((sum >> 2) * gain + 4096) >> 13 on every lane; |v * gain| < 2^31 as in
// the reference.
inline __m256i finish(__m256i sum, __m256i gain) {
    const __m256i v = _mm256_mullo_epi32(_mm256_srai_epi32(sum, 2), gain);
    return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(4096)), 13);
}

// Eight outputs into out, next() giving the sums of one after the other.
template <typename Next>
__attribute__((always_inline)) inline void produce8(int16_t* out, __m256i gain, Next next) {
    // Eight horizontal sums at once, lane o of the result output o.  Each
    // pair is folded as soon as it is made: eight live sums would not fit
    // the eight vector registers of 32-bit x86.
    __m256i pairs[4];
#pragma GCC unroll 4
    for (int o = 0; o < 4; ++o) {
        const __m256i a = next();
        pairs[o] = _mm256_hadd_epi32(a, next());
    }
    const __m256i s0123 = _mm256_hadd_epi32(pairs[0], pairs[1]);
    const __m256i s4567 = _mm256_hadd_epi32(pairs[2], pairs[3]);
    const __m256i sums =
        _mm256_add_epi32(_mm256_permute2x128_si256(s0123, s4567, 0x20), _mm256_permute2x128_si256(s0123, s4567, 0x31));
    // Saturating pack: the limit to -32768..32767.
    const __m256i v = finish(sums, gain);
    const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
}

// count outputs into out, next() giving the sums of one output after the
// other.
template <typename Next>
__attribute__((always_inline)) inline void produce(uint32_t count, int16_t* out, __m256i gain, Next next) {
    uint32_t k = 0;
    for (; k + 8 <= count; k += 8) produce8(out + k, gain, next);
    for (; k < count; ++k) {
        const __m256i acc = next();
        __m128i h = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        h = _mm_add_epi32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(1, 0, 3, 2)));
        h = _mm_add_epi32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m256i v = finish(_mm256_castsi128_si256(h), gain);
        const int16_t sample = static_cast<int16_t>(
            _mm_cvtsi128_si32(_mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_castsi256_si128(v))));
        std::memcpy(out + k, &sample, 2);  // the host's buffer may be odd
    }
}

// *p, read from memory by one load: left to itself GCC takes a value it
// has just stored from a vector by extracting the lane, two operations on
// the vector units.
__attribute__((always_inline)) inline uintptr_t loaded(const uint32_t* p) {
    uintptr_t v;
#if defined(__x86_64__)
    // The 32-bit load clears the upper half: no extension after it.
    asm("movl %1, %k0" : "=r"(v) : "m"(*p));
#else
    asm("movl %1, %0" : "=r"(v) : "m"(*p));
#endif
    return v;
}

// The offset in the table's rows of the row for time register value at.
__attribute__((always_inline)) inline uintptr_t rowAt(const ResamplerPhaseTable& t, uint32_t keyCount,
                                                      uint32_t rowLength, uint32_t at) {
    return static_cast<uintptr_t>(phaseRow(t.terms, keyCount, rowLength, at) - t.terms);
}

// The loops of one row shape: all steps, or whole steps.  Each is a function
// of its own, chosen at set-up, so that neither's registers and stack frame
// are planned around the other's.
template <typename S, bool kWholeSteps>
uint32_t runLoop(ResamplerState* state, const ResamplerPhaseTable* table, int16_t* out) {
    ResamplerState& s = *state;
    const ResamplerPhaseTable& t = *table;
    const S shape(t);
    const uint32_t m = shape.keys;
    const uint32_t rowLength = 16 * shape.groups;
    const __m256i gain = _mm256_set1_epi32(static_cast<int32_t>(s.gain & 0xFFFF));
    const PhaseRun p = phaseRun(s, t);
    const int16_t* base = p.base;
    const uint32_t step = p.step, count = p.count;
    uint32_t time = p.time;
    if constexpr (kWholeSteps) {
        // A whole number of input samples an output (48000 to 8000, 16000,
        // 24000): every output has the phase of the first, so one row, and
        // the loop keeps only a window pointer.
        const uintptr_t row = rowAt(t, m, rowLength, time);
        const int16_t* x = base + (time >> 15);
        const uint32_t stride = step >> 15;
#if defined(__x86_64__)
        if constexpr (S::kFixedGroups != 0 && S::kFixedGroups <= 6) {
            // Sixteen vector registers hold the one row's groups and wholes
            // for the whole run.
            __m256i terms[S::kFixedGroups], wholes[S::kFixedGroups];
            for (uint32_t g = 0; g < S::kFixedGroups; ++g) {
                terms[g] = _mm256_load_si256(reinterpret_cast<const __m256i*>(t.terms + row + 16 * g));
                wholes[g] = _mm256_load_si256(reinterpret_cast<const __m256i*>(t.wholes + row + 16 * g));
            }
            produce(
                count, out, gain, [&]() __attribute__((always_inline)) {
                    const __m256i d = dotWith(
                        x, shape, [&](uint32_t g) __attribute__((always_inline)) { return terms[g]; },
                        [&](uint32_t g) __attribute__((always_inline)) { return wholes[g]; });
                    x += stride;
                    return d;
                });
            s.time = time + count * step;
            return count;
        }
#endif
        produce(
            count, out, gain, [&]() __attribute__((always_inline)) {
                const __m256i d = settled(dot(t, row, x, shape));
                x += stride;
                return d;
            });
        s.time = time + count * step;
        return count;
    }
    // Eight outputs' rows and window indices at once, on vectors, as
    // phaseRow() and time >> 15 give them: the scalar work of one output
    // otherwise costs more than its multiplies.  32-bit lanes wrap as the
    // time register does.  They are stored kAhead - 1 blocks ahead and read
    // back one load an index: extracting lanes would load the vector units
    // the dot products keep busy, and a load soon after the wide store
    // waits for it (four blocks measured fastest).
    constexpr uint32_t kAhead = 4;
    typedef uint32_t U32x8 __attribute__((vector_size(32)));
    const U32x8 lanes = {0, 1, 2, 3, 4, 5, 6, 7};
    U32x8 times = time + lanes * step;
    const uint32_t advance = 8 * step;
    // A block's rows, then its window indices: one pointer reaches both,
    // which on 32-bit x86 keeps them in the six free general registers.
    alignas(32) uint32_t indices[kAhead * 16];
    const auto prepare = [&](uint32_t block) __attribute__((always_inline)) {
        const U32x8 u = (times & 32767) * m;
        // (u & 32767) == 0 is -1 in a lane where it holds.
        const U32x8 exact = reinterpret_cast<U32x8>((u & 32767) == 0);
        const U32x8 row = ((u >> 15) + (exact & m)) * rowLength;
        const U32x8 start = times >> 15;
        std::memcpy(indices + block % kAhead * 16, &row, sizeof row);
        std::memcpy(indices + block % kAhead * 16 + 8, &start, sizeof start);
        times += advance;
    };
    for (uint32_t block = 0; block + 1 < kAhead; ++block) prepare(block);
    uint32_t k = 0;
    for (uint32_t block = 0; k + 8 <= count; k += 8, ++block) {
        prepare(block + kAhead - 1);
        const uint32_t* r = indices + block % kAhead * 16;
        uint32_t o = 0;
        produce8(
            out + k, gain, [&]() __attribute__((always_inline)) {
#if defined(__i386__)
                if constexpr (S::kOneGroup) {
                    const __m256i d = dotOneGroup(t, r[o], r[8 + o], base, _mm256_set1_epi16(1));
                    ++o;
                    return d;
                } else
#endif
                {
                    const __m256i d = dot(t, loaded(r + o), base + loaded(r + 8 + o), shape);
                    ++o;
                    return d;
                }
            });
    }
    time += k * step;
    // A shape made after the loop: for all GCC knows the memory clobbers of
    // dotOneGroup() wrote the first, and it would read its fields anew.
    const S tailShape(t);
    produce(
        count - k, out + k, gain, [&]() __attribute__((always_inline)) {
            const __m256i d = dot(t, rowAt(t, m, rowLength, time), base + (time >> 15), tailShape);
            time = stepped(time, step);
            return d;
        });
    s.time = time;
    return count;
}

template <typename S>
ResamplerFilterFn loopFor(const ResamplerState& s) {
    return (s.timeStep & 32767) == 0 ? runLoop<S, true> : runLoop<S, false>;
}

}  // namespace

#if defined(__i386__)
namespace {
using Down6Folded = Shape<5, 2, 1, 0b11011>;
}  // namespace

uint32_t resamplerFilterFolded80_avx2(ResamplerState* state, const ResamplerPhaseTable* table, int16_t* out) {
    ResamplerState& s = *state;
    const ResamplerPhaseTable& t = *table;
    const Down6Folded shape(t);
    const uint32_t m = shape.keys;
    const uint32_t rowLength = 16 * shape.groups;
    const __m256i gain = _mm256_set1_epi32(static_cast<int32_t>(s.gain & 0xFFFF));
    const PhaseRun p = phaseRun(s, t);
    const uint32_t time = p.time, step = p.step, count = p.count;
    const uintptr_t at = rowAt(t, m, rowLength, time);
    const int16_t* row = t.terms + at;
    const int16_t* x = p.base + (time >> 15);
    const uint32_t stride = step >> 15;
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i r0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(row));
    const __m256i r1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(row + 16));
    const __m256i a2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(row + 32));
    const __m256i s2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(t.wholes + at + 32));
    uint32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        // The same pairs, folded the same way, as produce() makes.
        __m256i pairs[4];
        for (int q = 0; q < 4; ++q) {
            pairs[q] = dotFolded80Pair(x, stride, row, r0, a2, s2, ones);
            x += 2 * stride;
            asm("" : "+r"(x));
        }
        const __m256i s0123 = _mm256_hadd_epi32(pairs[0], pairs[1]);
        const __m256i s4567 = _mm256_hadd_epi32(pairs[2], pairs[3]);
        const __m256i sums = _mm256_add_epi32(_mm256_permute2x128_si256(s0123, s4567, 0x20),
                                              _mm256_permute2x128_si256(s0123, s4567, 0x31));
        const __m256i v = finish(sums, gain);
        const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), packed);
    }
    produce(
        count - k, out + k, gain, [&]() __attribute__((always_inline)) {
            const __m256i d = dotFolded80(x, row, r0, r1, a2, s2, ones);
            // One window pointer stepped once an output, rather than one
            // for each of the eight outputs of a step, spilled.
            x += stride;
            asm("" : "+r"(x));
            return d;
        });
    s.time = time + count * step;
    return count;
}
#endif

ResamplerFilterFn planResamplerFilter_avx2(const ResamplerState& s, const ResamplerPhaseTable& t) {
    // The row shapes of the engine's commonest pairs get loops of their own:
    // 16 taps (upsampling, mild downsampling), 32, 48 and 80 (about 2:1, 3:1
    // and 6:1), each with the centre taps in one group.
    using Up = Shape<1, 0, 1, 0, 256>;
    using Mild = Shape<1, 0, 1, 0>;
    using Down2 = Shape<2, 0, 1, 0>;
    using Down3 = Shape<3, 1, 1, 0b101>;
    using Down6 = Shape<5, 2, 1, 0b11001>;
    if (Up::fits(t)) return loopFor<Up>(s);
    if (Mild::fits(t)) return loopFor<Mild>(s);
    if (Down2::fits(t)) return loopFor<Down2>(s);
    if (Down3::fits(t)) return loopFor<Down3>(s);
#if defined(__i386__)
    // 48000 to 8000: all but the centre group fold, and every output has
    // the same phase.
    if (Down6Folded::fits(t) && (s.timeStep & 32767) == 0) return resamplerFilterFolded80_avx2;
#endif
    if (Down6::fits(t)) return loopFor<Down6>(s);
    return loopFor<Shape<0, 0, 0, 0>>(s);
}

// Each step loads all it moves before it stores, so a destination below
// the source may overlap it.
void moveSamples_avx2(int16_t* dst, const int16_t* src, uint32_t count) {
    uint32_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 16));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 48));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 16), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 32), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 48), d);
    }
    for (; i + 16 <= count; i += 16)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)));
    // Fewer than 16 left: SSE2's steps, front to back as these, inlined
    // rather than through moveSamples_sse2, a call that on 32-bit x86 costs
    // more than the steps.
    if (count - i >= 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        i += 8;
    }
    moveLastSamples_sse2(dst, src, i, count);
}

}  // namespace vantrel
