// The export harness's machinery; the fuzz targets drive it.
#include "export_harness.h"

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace fuzz {

// Fills a buffer from a seed: random bytes, one repeated byte, or extremes
// (full-scale samples, black and white pixels).
void fillFromSeed(uint8_t* p, size_t n, uint32_t seed, uint8_t mode) {
    // Seed 0 starts the state at 1; a zero state would stay zero through all three shifts and the
    // generator would return nothing but zeros.
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    // Only the low two bits of the mode count, so a caller can pass a raw fuzzed byte. The same
    // seed and mode give the same bytes again, which lets a saved input replay exactly.
    switch (mode % 4) {
    case 0:
        for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(next() >> 24);
        break;
    case 1: std::memset(p, static_cast<int>(seed & 0xFF), n); break;
    case 2:
        for (size_t i = 0; i < n; ++i) p[i] = (next() & 1) ? 0xFF : 0x00;
        break;
    default:
        // Single-precision samples in [-2, 2) at every 4-byte boundary.
        for (size_t i = 0; i + 4 <= n; i += 4) {
            float f = static_cast<float>(static_cast<int32_t>(next() >> 32)) / 1073741824.0f;
            // Copied bytewise because the buffer may start at any offset, where a direct float
            // store could be misaligned.
            std::memcpy(p + i, &f, 4);
        }
        // The one to three bytes left after the last whole float: with n = 10 the loop above fills
        // bytes 0 to 7 and this one 8 and 9.
        for (size_t i = n & ~size_t(3); i < n; ++i) p[i] = static_cast<uint8_t>(next());
        break;
    }
}

// A code added to the library must be listed here too, or checkCall aborts on the first call that
// returns it.
bool isResultCode(int32_t r) {
    return r == RESULT_OK || r == RESULT_NO_MEMORY || r == RESULT_UNSUPPORTED || r == RESULT_NEED_MORE_INPUT ||
           r == RESULT_INVALID_PARAM || r == RESULT_BUFFER_TOO_SMALL;
}

// The host's SSE control register, fuzzed: rounding mode, flush-to-zero and
// denormals-are-zero.  Exceptions stay masked.
uint32_t hostCsr(uint8_t bits) {
    // 0x1F80 sets the six exception masks and leaves the sticky flags clear. Bits 0 and 1 choose
    // the rounding mode, bit 2 flush-to-zero, bit 3 denormals-are-zero, and the upper four are
    // ignored. For example, bits = 5 gives 0x1F80 | 0x2000 | 0x8000 = 0xBF80.
    return 0x1F80u | (uint32_t(bits & 3) << 13) | ((bits & 4) ? 0x8000u : 0) | ((bits & 8) ? 0x40u : 0);
}
uint32_t readCsr() {
#if defined(__i386__) || defined(__x86_64__)
    return _mm_getcsr();
#else
    return 0x1F80u;
#endif
}
void writeCsr(uint32_t v) {
#if defined(__i386__) || defined(__x86_64__)
    _mm_setcsr(v);
#else
    (void)v;
#endif
}

// Dimensions: mostly small even sizes (multiples of 4 and 8 often, for the
// fast downscaler and the 8-column kernel), sometimes any value near the
// validation limits or far beyond them.
uint32_t pickDimension(FuzzedDataProvider& in) {
    static constexpr uint32_t kSpecial[] = {0,          1,          14,         15,         16,        17,
                                            18,         20,         24,         65534,      65536,     131072,
                                            0x10000000, 0x7FFFFFFE, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    const uint8_t how = in.ConsumeIntegral<uint8_t>();
    // Of 16 equally likely cases, one takes a special value and one anything from 0 to 300, odd or
    // too small included. The other 14 stay even and within 16 to 256, so most frames get past the
    // dimension rule and reach the kernels.
    switch (how % 16) {
    case 0: return kSpecial[in.ConsumeIntegralInRange<size_t>(0, sizeof kSpecial / sizeof kSpecial[0] - 1)];
    case 1: return in.ConsumeIntegralInRange<uint32_t>(0, 300);
    case 2:
    case 3: return 16 + 8 * in.ConsumeIntegralInRange<uint32_t>(0, 30);
    case 4:
    case 5:
    case 6: return 16 + 4 * in.ConsumeIntegralInRange<uint32_t>(0, 60);
    default: return 16 + 2 * in.ConsumeIntegralInRange<uint32_t>(0, 120);
    }
}

uint32_t pickVideoFormat(FuzzedDataProvider& in, uint32_t usual) {
    const uint8_t how = in.ConsumeIntegral<uint8_t>();
    // 200 of the 256 byte values keep the format the operation expects; the rest try the alternate
    // layout, the other known format, small numbers around the valid ones, or any 32-bit value.
    if (how < 200) return usual;
    if (how < 215) return VIDEO_FORMAT_YUV420_ALT;
    if (how < 230) return usual == VIDEO_FORMAT_RGB32 ? VIDEO_FORMAT_YUV420 : VIDEO_FORMAT_RGB32;
    if (how < 250) return in.ConsumeIntegralInRange<uint32_t>(0, 10);
    return in.ConsumeIntegral<uint32_t>();
}

uint64_t requiredVideoBytes(uint32_t format, uint32_t w, uint32_t h) {
    const uint64_t area = uint64_t(w) * h;
    // Formats other than RGB32, unknown ones included, are sized as 4:2:0. A 16x16 frame needs 16
    // * 16 * 4 = 1024 bytes as RGB32 and 16 * 16 * 3 / 2 = 384 otherwise.
    return format == VIDEO_FORMAT_RGB32 ? area * 4 : area * 3 / 2;
}

// A declared size near what the frame needs: exact, larger, or short by a
// little; sometimes anything below the cap.
uint32_t pickSize(FuzzedDataProvider& in, uint64_t required) {
    const uint8_t how = in.ConsumeIntegral<uint8_t>();
    // The result is also the number of bytes videoFrame allocates, so a frame beyond kMaxBuffer
    // gets a small declared size instead of a huge buffer. This test must come before the
    // narrowing to 32 bits below.
    if (required > kMaxBuffer || how >= 240) return in.ConsumeIntegralInRange<uint32_t>(0, 4096);
    const uint32_t need = static_cast<uint32_t>(required);
    if (how < 150) return need;
    if (how < 200) return need + in.ConsumeIntegralInRange<uint32_t>(1, 256);
    const uint32_t shortBy = in.ConsumeIntegralInRange<uint32_t>(1, 64);
    // Held at 0 because the unsigned subtraction would otherwise wrap to nearly 4 GiB. A need of
    // 384 comes out between 320 and 383.
    return need > shortBy ? need - shortBy : 0;
}

// The frame rule every video operation applies first, source then
// destination; a frame whose w * h * 5 does not fit in 32 bits is refused as
// an invalid parameter.
int32_t expectedVideoValidation(const VideoFrame& f) {
    // The order of these tests is part of what checkedCall compares: a frame 15 wide with an
    // unknown format must give the invalid parameter code, not the unsupported one.
    if (!f.data || f.width < 16 || f.height < 16 || (f.width & 1) || (f.height & 1)) return RESULT_INVALID_PARAM;
    // 16384 x 32768 passes, as 5 * 2^29 = 2684354560 fits in 32 bits; 32768 x 32768 gives
    // 5368709120 and is refused.
    if (uint64_t(f.width) * f.height * 5 > UINT32_MAX) return RESULT_INVALID_PARAM;
    if (f.format < VIDEO_FORMAT_YUV420) return RESULT_UNSUPPORTED;
    // The size is judged only for known formats, so a short buffer with an unknown format is
    // reported as unsupported.
    if (f.format == VIDEO_FORMAT_YUV420 || f.format == VIDEO_FORMAT_YUV420_ALT || f.format == VIDEO_FORMAT_RGB32)
        return f.size < requiredVideoBytes(f.format, f.width, f.height) ? RESULT_INVALID_PARAM : RESULT_OK;
    return RESULT_UNSUPPORTED;
}

int32_t expectedAudioValidation(const AudioFrame& f) {
    // Size has to be nonzero but need not be a whole number of samples; audioFrame produces such
    // partial sizes on purpose.
    if (!f.data || f.size == 0 || f.channelMode > CHANNEL_MODE_STEREO) return RESULT_INVALID_PARAM;
    if (f.sampleRate < 8000 || f.sampleRate > 48000) return RESULT_INVALID_PARAM;
    if (f.format < AUDIO_FORMAT_S16 || f.format > AUDIO_FORMAT_F32) return RESULT_UNSUPPORTED;
    return RESULT_OK;
}

// Field by field: the records' padding (64-bit builds) holds no value.
bool sameFields(const VideoFrame& a, const VideoFrame& b) {
    // The data members are compared as addresses; checkCall compares the bytes behind them
    // separately.
    return a.format == b.format && a.data == b.data && a.size == b.size && a.width == b.width && a.height == b.height;
}
bool sameFields(const AudioFrame& a, const AudioFrame& b) {
    return a.format == b.format && a.data == b.data && a.size == b.size && a.channelMode == b.channelMode &&
           a.sampleRate == b.sampleRate;
}

ExportFuzzer::ExportFuzzer(const uint8_t* data, size_t size) : in_(data, size) {
    // VANTREL_FUZZ_TRACE=1 prints every call of a replayed input.
    trace_ = std::getenv("VANTREL_FUZZ_TRACE") != nullptr;
    fake_companion::reset();
    fake_companion::setRecording(false);
    // Half the inputs run clean and are compared with the scalar kernels;
    // the others make allocations fail where their plan says.
    const uint8_t faults = in_.ConsumeIntegral<uint8_t>();
    // Bit 0 chooses a faulty run and the other seven bits become heapFailures_. A first byte of
    // 0x0B gives heapFailures_ = 5: its bit 0 fails the context's creation in newContext, and its
    // bit 2 arms a heap failure for the first call in beforeCall.
    faulty_ = faults & 1;
    if (faulty_) {
        heapFailures_ = faults >> 1;
        fake_companion::failAllocationsByPlan(in_.ConsumeIntegral<uint64_t>());
    }
    newContext();
    if (!faulty_) {
        // Shadows exist only in clean runs: an injected failure would strike one engine and not
        // the other, and their results would differ for reasons unrelated to the kernels. In
        // faulty runs the null pointer makes checkedCall skip the comparison.
        shadowVideo_.reset(new vantrel::VideoEngine(0));
        shadowAudio_.reset(new vantrel::AudioEngine(0));
    }
}

ExportFuzzer::~ExportFuzzer() {
    FUZZ_CHECK(Vantrel_Delete(handle_) == RESULT_OK, "delete succeeds");
    // The shadows' companion blocks enter the same live count, so both engines must be gone before
    // the count is checked against 0.
    shadowVideo_.reset();
    shadowAudio_.reset();
    fake_companion::failAllocationsByPlan(0);
    fake_heap::failNextNew(0);
    FUZZ_CHECK(fake_companion::liveBlocks() == 0, "no companion block outlives its context");
}

void ExportFuzzer::newContext() {
    // The heap's exhaustion when the context itself is made.
    if (heapFailures_ & 1) {
        // Exactly one failure is armed around this creation and disarmed right after, so the
        // second Vantrel_New below has a working heap and must succeed.
        fake_heap::failNextNew(1);
        FUZZ_CHECK(Vantrel_New() == nullptr, "an exhausted heap gives a null handle");
        fake_heap::failNextNew(0);
        VideoFrame v{};
        AudioFrame a{};
        FUZZ_CHECK(Vantrel_YUVClip(nullptr, &v, 0, 0, &v) == RESULT_INVALID_PARAM, "null handle");
        FUZZ_CHECK(Vantrel_PCMResample(nullptr, &a, &a) == RESULT_INVALID_PARAM, "null handle");
    }
    handle_ = Vantrel_New();
    FUZZ_CHECK(handle_ != nullptr, "a context");
}

// Before an export: maybe exhaust the heap for the engine's creation, and
// set the host's float environment.
void ExportFuzzer::beforeCall() {
    // more() has already counted the current call, so the first one sees calls_ = 1 and tests bit
    // 2. Bit 0 belongs to newContext.
    failNew_ = (heapFailures_ >> (1 + calls_ % 7)) & 1;
    if (failNew_) fake_heap::failNextNew(1);
    csr_ = hostCsr(in_.ConsumeIntegral<uint8_t>());
    hostCsrBefore_ = readCsr();
    // From here until afterCall the harness itself runs under the fuzzed float mode and perhaps an
    // armed heap failure, so nothing but the export call belongs in between.
    writeCsr(csr_);
}

void ExportFuzzer::afterCall(int32_t r, bool hadVideo, bool hadAudio) {
    // Read before anything else, since floating-point work in the harness could raise sticky flags
    // and be blamed on the export. hostCsr leaves those flags clear, so any flag the call leaves
    // behind shows up as a difference.
    const uint32_t csrAfter = readCsr();
    writeCsr(hostCsrBefore_);
    // A call that allocated nothing leaves the failure armed, and it would then hit one of the
    // harness's own allocations.
    fake_heap::failNextNew(0);
    if (csrAfter != csr_) std::fprintf(stderr, "SSE control register 0x%04X before, 0x%04X after\n", csr_, csrAfter);
    FUZZ_CHECK(csrAfter == csr_, "the host's SSE control register comes back, flags included");
    vantrel::Context* c = context();
    // An armed failure need not fire: when the engine already exists the call may succeed, so the
    // result code is tested as well.
    if (failNew_ && r == RESULT_NO_MEMORY) {
        // A failed creation leaves the context as it was.
        FUZZ_CHECK((c->videoEngine != nullptr) == hadVideo, "no video engine after a failed creation");
        FUZZ_CHECK((c->audioEngine != nullptr) == hadAudio, "no audio engine after a failed creation");
    }
    // A null engine passes, because a context may not have created it yet. The invariant is
    // checked after failed calls too, when a half-finished buffer growth would show.
    FUZZ_CHECK(!c->videoEngine || invariants::holds(*c->videoEngine),
               "the video engine's buffer null exactly when its capacity is 0");
    FUZZ_CHECK(!c->audioEngine || invariants::holds(*c->audioEngine),
               "the audio engine's buffers null exactly when their capacity is 0");
    // Scratch, work buffer and converter block, and the shadow's.
    FUZZ_CHECK(fake_companion::liveBlocks() <= 4 + (shadowVideo_ ? 4 : 0), "engines hold only their own buffers");
}

void ExportFuzzer::trace(const char* what, const VideoFrame& v) {
    std::fprintf(stderr, "  %s format %u size %u %ux%u%s\n", what, v.format, v.size, v.width, v.height,
                 v.data ? "" : " null data");
}

void ExportFuzzer::trace(const char* what, const AudioFrame& a) {
    std::fprintf(stderr, "  %s format %u size %u mode %u rate %u%s\n", what, a.format, a.size, a.channelMode,
                 a.sampleRate, a.data ? "" : " null data");
}

// Takes the export and its shadow equivalent as callables, so the video and audio calls share one
// sequence: copy the destination, snapshot, call, check, compare. The template is defined in this
// source file, so its callers must be here as well.
template <typename Record, typename Shadow, typename Call, typename ShadowCall, typename Rule>
int32_t ExportFuzzer::checkedCall(HostSide<Record>& src, HostSide<Record>& dst, Shadow* shadowEngine, Call call,
                                  ShadowCall shadowCall, Rule expected) {
    HostSide<Record> shadowDst;
    if (shadowEngine) {
        shadowDst.allocate(dst.region->size(), 0, false);
        // Copying the record also copies the real buffer's address, so the next line must redirect
        // it to the shadow's own region, keeping a null pointer null.
        shadowDst.record = dst.record;
        shadowDst.record.data = dst.record.data ? shadowDst.region->data() : nullptr;
        // Starting from the same bytes lets the whole regions be compared at the end, including
        // the parts neither engine writes.
        shadowDst.region->assign(dst.region->contents());
    }
    // Noted before the call, because the call itself may create an engine.
    const bool hadVideo = context()->videoEngine, hadAudio = context()->audioEngine;
    // The snapshot allocates vectors, so it has to be taken before beforeCall arms a heap failure
    // that would strike them instead of the export.
    Snapshot<Record> s = snapshot(src, dst);
    beforeCall();
    const int32_t r = call(handle_, &src.record, &dst.record);
    afterCall(r, hadVideo, hadAudio);
    if (trace_) {
        std::fprintf(stderr, "call %d: result %d, destination size %u\n", calls_, r, dst.record.size);
        trace("source", s.src);
        trace("destination", s.dst);
    }
    checkCall(r, s, src, dst);
    // Uses the snapshot, as a successful call may have changed the destination's size. RESULT_OK
    // here promises nothing about the call, which may still refuse a window or a format its
    // operation does not take.
    const int32_t validation = expected(s.src, s.dst);
    // A failed engine creation may be reported ahead of validation, so that one case is exempt.
    // Failures of the companion's allocations get no such exemption: a bad record must still give
    // its validation code.
    if (validation != RESULT_OK && !(failNew_ && r == RESULT_NO_MEMORY)) {
        FUZZ_CHECK(r == validation, "both records validated first, source first");
    }
    if (shadowEngine) {
        // The source record and buffer can be reused here because checkCall has just shown that
        // the export left them unchanged.
        const int32_t shadowR = shadowCall(*shadowEngine, &src.record, &shadowDst.record);
        FUZZ_CHECK(r == shadowR, "the same result with the scalar kernels");
        FUZZ_CHECK(dst.record.size == shadowDst.record.size, "the same size with the scalar kernels");
        FUZZ_CHECK(dst.region->contents() == shadowDst.region->contents(),
                   "the same bytes with the scalar kernels and the default float environment");
    }
    return r;
}

int32_t expectedVideoCall(const VideoFrame& src, const VideoFrame& dst) {
    return expectedValidation(src, dst, expectedVideoValidation);
}

void ExportFuzzer::videoFrame(HostSide<VideoFrame>& side, uint32_t usualFormat, uint32_t w, uint32_t h, bool source) {
    VideoFrame& f = side.record;
    f.format = pickVideoFormat(in_, usualFormat);
    f.width = w;
    f.height = h;
    // Needs the format chosen above. The choices are drawn in sequence from one input, so
    // reordering these draws changes what saved inputs mean.
    f.size = pickSize(in_, requiredVideoBytes(f.format, w, h));
    // The buffer is exactly the declared size, at any offset from a cache
    // line; now and then the data pointer is null.
    const uint8_t layout = in_.ConsumeIntegral<uint8_t>();
    const uint32_t bytes = f.size;
    // The low six bits give the offset from a 64-byte boundary: a layout of 133 gives 5. Only 128
    // makes the record's pointer null, and the region is allocated even then, so the guard and
    // content checks still work.
    side.allocate(bytes, layout & 63, layout == 128);
    // Fills through the region, since the record's pointer may be null. A destination is filled
    // with one repeated byte, whatever the seed.
    fillFromSeed(side.region->data(), bytes, in_.ConsumeIntegral<uint32_t>(), source ? pick() : 1);
}

void ExportFuzzer::clipCall() {
    HostSide<VideoFrame> src, dst;
    const uint32_t ws = pickDimension(in_), hs = pickDimension(in_);
    videoFrame(src, VIDEO_FORMAT_YUV420, ws, hs, true);
    // Mostly a window that fits; sometimes any size.
    uint32_t wd, hd;
    const uint8_t how = pick();
    // The lower bounds keep ws - 16 and hs - 16 from wrapping. With ws = 100 the draw is 0 to 42,
    // giving an even width from 16 to 100.
    if (how < 180 && ws >= 16 && hs >= 16 && ws <= 4096 && hs <= 4096) {
        wd = 16 + 2 * in_.ConsumeIntegralInRange<uint32_t>(0, (ws - 16) / 2);
        hd = 16 + 2 * in_.ConsumeIntegralInRange<uint32_t>(0, (hs - 16) / 2);
    } else {
        wd = pickDimension(in_);
        hd = pickDimension(in_);
    }
    videoFrame(dst, VIDEO_FORMAT_YUV420, wd, hd, false);
    uint32_t left, top;
    const uint8_t where = pick();
    if (where < 200 && ws >= wd && hs >= hd) {
        // The upper end is included, so the window can touch the source's right edge.
        left = in_.ConsumeIntegralInRange<uint32_t>(0, ws - wd);
        top = in_.ConsumeIntegralInRange<uint32_t>(0, hs - hd);
        if (where < 150) {
            // Rounding down keeps a fitting window inside the source: left 7 becomes 4 and top 5
            // becomes 4. Values of where from 150 to 199 keep the unaligned position.
            left &= ~3u;
            top &= ~1u;
        }
    } else {
        // Any 32-bit offset, including ones whose sum with the window's size wraps: 0xFFFFFFF0 +
        // 32 is 16 in 32 bits.
        left = in_.ConsumeIntegral<uint32_t>();
        top = in_.ConsumeIntegral<uint32_t>();
    }
    if (trace_) std::fprintf(stderr, "crop at left %u, top %u\n", left, top);
    checkedCall(
        src, dst, shadowVideo_.get(),
        [left, top](VantrelHandle h, const VideoFrame* s, VideoFrame* d) {
            return Vantrel_YUVClip(h, s, left, top, d);
        },
        [left, top](vantrel::VideoEngine& e, const VideoFrame* s, VideoFrame* d) { return e.crop(s, left, top, d); },
        expectedVideoCall);
}

void ExportFuzzer::resampleCall() {
    HostSide<VideoFrame> src, dst;
    const uint32_t ws = pickDimension(in_), hs = pickDimension(in_);
    videoFrame(src, VIDEO_FORMAT_YUV420, ws, hs, true);
    uint32_t wd, hd;
    const uint8_t how = pick();
    if (how < 60 && ws <= 4096 && hs <= 4096) {
        // A same-aspect reduction, the fast path's ground (some of them with
        // a destination side that is not a multiple of 4).
        const uint32_t num = in_.ConsumeIntegralInRange<uint32_t>(1, 4),
                       den = in_.ConsumeIntegralInRange<uint32_t>(num, 8);
        // With sides up to 4096 and num up to 4 the product fits easily. The division truncates:
        // 100 * 1 / 3 is 33, then 32 once made even below. Small sources can fall under 16 and are
        // then refused by validation.
        wd = ws * num / den;
        hd = hs * num / den;
        if (how < 50) {
            wd &= ~1u;
            hd &= ~1u;
        }
    } else if (how < 80) {
        // Equal sizes; a how below 60 also lands here when the source is too large for the
        // reduction above.
        wd = ws;
        hd = hs;
    } else {
        wd = pickDimension(in_);
        hd = pickDimension(in_);
    }
    videoFrame(dst, VIDEO_FORMAT_YUV420, wd, hd, false);
    checkedCall(
        src, dst, shadowVideo_.get(),
        [](VantrelHandle h, const VideoFrame* s, VideoFrame* d) { return Vantrel_YUVResample(h, s, d); },
        [](vantrel::VideoEngine& e, const VideoFrame* s, VideoFrame* d) { return e.resample(s, d); },
        expectedVideoCall);
}

void ExportFuzzer::rgbCall() {
    HostSide<VideoFrame> src, dst;
    const uint32_t ws = pickDimension(in_), hs = pickDimension(in_);
    videoFrame(src, VIDEO_FORMAT_YUV420, ws, hs, true);
    uint32_t wd = ws, hd = hs;
    if (pick() >= 220) {
        wd = pickDimension(in_);
        hd = pickDimension(in_);
    }
    videoFrame(dst, VIDEO_FORMAT_RGB32, wd, hd, false);
    const int32_t r = checkedCall(
        src, dst, shadowVideo_.get(),
        [](VantrelHandle h, const VideoFrame* s, VideoFrame* d) { return Vantrel_YUVToRGB(h, s, d); },
        [](vantrel::VideoEngine& e, const VideoFrame* s, VideoFrame* d) { return e.convertToRgb32(s, d); },
        expectedVideoCall);
    if (r == RESULT_OK) {
        // The conversion writes w * h * 4 bytes at rows of the destination's
        // width: only a destination of the source's size and that capacity.
        FUZZ_CHECK(src.record.width == dst.record.width && src.record.height == dst.record.height,
                   "frames of one size");
        // The region still has the size declared before the call, whereas the record's size may
        // have been rewritten.
        FUZZ_CHECK(dst.region->size() >= uint64_t(wd) * hd * 4, "a destination that holds every pixel");
        // The 32-bit product cannot overflow here: an accepted frame has w * h * 5 within 32 bits.
        FUZZ_CHECK(dst.record.size == wd * hd * 4, "the size of the pixels written");
    }
}

void ExportFuzzer::audioFrame(HostSide<AudioFrame>& side, bool source, const AudioFrame* like) {
    static constexpr uint32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    AudioFrame& f = side.record;
    if (like) {
        // This copies a data pointer whose buffer is already freed; allocate below replaces it, so
        // it must not be used before then.
        f = *like;
    } else {
        const uint8_t fmt = pick();
        // The middle range runs from one below AUDIO_FORMAT_S16 to three above it, crossing the
        // lower edge of the valid formats.
        f.format = fmt < 230 ? (source ? AUDIO_FORMAT_S16 + fmt % 3 : AUDIO_FORMAT_S16)
                             : (fmt < 245 ? AUDIO_FORMAT_S16 + fmt % 5 - 1 : in_.ConsumeIntegral<uint32_t>());
        const uint8_t mode = pick();
        f.channelMode = mode < 240 ? mode % 3 : in_.ConsumeIntegral<uint32_t>();
        const uint8_t rate = pick();
        if (rate < 200) {
            f.sampleRate = kRates[rate % (sizeof kRates / sizeof kRates[0])];
        } else if (rate < 240) {
            // Straddles both limits of the rate rule, 8000 and 48000, by 10 on each side.
            f.sampleRate = in_.ConsumeIntegralInRange<uint32_t>(7990, 48010);
        } else {
            f.sampleRate = in_.ConsumeIntegral<uint32_t>();
        }
        if (source) {
            // Per-call sample counts as a host sends them (882 for 20 ms at
            // 44.1 kHz), with partial samples and tiny buffers too.
            const uint8_t how = pick();
            if (how < 100) {
                f.size = 4 * in_.ConsumeIntegralInRange<uint32_t>(1, 2048);
            } else if (how < 200) {
                // Two-byte steps reach sizes that are not multiples of 4, such as 882 = 2 * 441,
                // which the branch above cannot produce.
                f.size = 2 * in_.ConsumeIntegralInRange<uint32_t>(1, 1200);
            } else if (how < 250) {
                f.size = in_.ConsumeIntegralInRange<uint32_t>(0, 64);
            } else {
                f.size = in_.ConsumeIntegralInRange<uint32_t>(0, 65536);
            }
        } else {
            const uint8_t how = pick();
            if (how < 150) {
                // 65600 bytes, more than the largest source drawn above, which is 65536.
                f.size = 16 * 4096 + 64;
            } else {
                f.size = in_.ConsumeIntegralInRange<uint32_t>(0, 8192);
            }
        }
    }
    const uint8_t layout = pick();
    side.allocate(f.size, layout & 63, layout == 128);
    fillFromSeed(side.region->data(), f.size, in_.ConsumeIntegral<uint32_t>(), source ? pick() : 1);
}

void ExportFuzzer::pcmCall() {
    HostSide<AudioFrame> src, dst;
    // Continue the stream (same records, fresh samples), or a new call.
    const uint8_t how = pick();
    const bool again = haveLast_ && how < 160;
    audioFrame(src, true, again ? &lastInput_ : nullptr);
    // Values of how from 120 to 159 repeat the input's record but draw a new output, so the
    // output's settings can change in the middle of a stream.
    audioFrame(dst, false, again && how < 120 ? &lastOutput_ : nullptr);
    // Saved before the call, because a successful one may overwrite the destination's size and the
    // next repeat needs the declared capacity.
    lastInput_ = src.record;
    lastOutput_ = dst.record;
    haveLast_ = true;
    checkedCall(
        src, dst, shadowAudio_.get(),
        [](VantrelHandle h, const AudioFrame* i, AudioFrame* o) { return Vantrel_PCMResample(h, i, o); },
        [](vantrel::AudioEngine& e, const AudioFrame* i, AudioFrame* o) { return e.process(i, o); },
        [](const AudioFrame& i, const AudioFrame& o) {
            // Then the output format: only 16-bit samples are written.
            const int32_t r = expectedValidation(i, o, expectedAudioValidation);
            // The format test ranks last: a bad source or destination record keeps its own code
            // even when the output format is not 16-bit.
            return r == RESULT_OK && o.format != AUDIO_FORMAT_S16 ? int32_t(RESULT_UNSUPPORTED) : r;
        });
}

}  // namespace fuzz
