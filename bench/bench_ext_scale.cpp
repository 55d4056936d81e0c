// vantrel_scale's methods against libyuv's same operation on the same
// pictures: ExtScale/<geometry>/<format>/<implementation>.  "exact_<isa>" is
// the exact method through that kernel variant on tight planes;
// "exact_strided" and "exact_bottom_up" the best variant from a source of
// padded rows and from a bottom-up source (the destination tight), for
// their cost against tight ones.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ext/ext_engine.h"
#include "platform/cpu.h"
#include "support/kernel_variants.h"
#include "video/kernels/exact_scale_kernels.h"
#include "vantrel_ext.h"

#if VANTREL_HAVE_LIBYUV
#include <libyuv.h>
#endif

namespace {

// ws and hs are the source's size in pixels, wd and hd the destination's.
struct Geometry {
    uint32_t ws, hs, wd, hd;
};

// Both sides scale by the same ratio in each entry: down by 1.5, up by 1.5, down by 4 and down by
// 2.
const Geometry kGeometries[] = {
    {1920, 1080, 1280, 720}, {1280, 720, 1920, 1080}, {1920, 1080, 480, 270}, {1920, 1080, 960, 540}};

// A picture in one buffer: rows pad bytes longer than their samples, or
// bottom-up.
struct Picture {
    // Owns the bytes that p's plane pointers refer to. A copied Picture would still point into the
    // original's buffer, so pass it by reference.
    std::vector<uint8_t> storage;
    VantrelPicture p;
    Picture(uint32_t format, uint32_t w, uint32_t h, size_t pad, bool bottomUp) {
        vantrel_picture_init(&p, format, w, h);
        // Chroma sides round up, so an odd luma side keeps its last column or row: 5 luma samples
        // need 3 chroma samples, where plain halving would give 2.
        const uint32_t cw = format == VANTREL_FORMAT_I444 ? w : (w + 1) / 2;
        const uint32_t ch = format == VANTREL_FORMAT_I444 ? h : (h + 1) / 2;
        const bool paired = format == VANTREL_FORMAT_NV12;
        // NV12 interleaves both chroma components in one plane, so its second row holds two bytes
        // per chroma sample and the third entry goes unused.
        const size_t rowBytes[3] = {w, paired ? 2 * size_t(cw) : cw, cw};
        const size_t rows[3] = {h, ch, ch};
        const int planes = paired ? 2 : 3;
        size_t total = 0;
        for (int i = 0; i < planes; ++i) total += (rowBytes[i] + pad) * rows[i];
        // The planes take exactly total bytes, the last row's padding included; the 64 extra bytes
        // belong to no plane.
        storage.resize(total + 64);
        uint32_t state = 1;
        for (size_t i = 0; i < storage.size(); ++i) {
            // The generator wraps modulo 2^32 and its top three bits add 0 to 7 to a ramp of 0 to
            // 250. The largest sum, 257, wraps to 1 in the cast. The fixed seed gives every run
            // the same picture.
            state = state * 1664525u + 1013904223u;
            storage[i] = static_cast<uint8_t>((i % 251) + (state >> 29));
        }
        size_t at = 0;
        for (int i = 0; i < planes; ++i) {
            const size_t stride = rowBytes[i] + pad;
            uint8_t* top = storage.data() + at;
            // A bottom-up plane starts at its last row in memory and steps backwards. With 1080
            // tight rows of 1920 bytes the pointer is 1079 * 1920 = 2071680 bytes in, and row 1079
            // lands on top. The stride is made signed before it is negated, since size_t cannot
            // hold a negative value.
            p.plane[i] = bottomUp ? top + (rows[i] - 1) * stride : top;
            p.stride[i] = bottomUp ? -ptrdiff_t(stride) : ptrdiff_t(stride);
            at += stride * rows[i];
        }
    }
};

void account(benchmark::State& state, const Geometry& g) {
    // Counts destination luma pixels whatever the format, so rates compare within one geometry and
    // format; I444 moves more bytes per counted pixel than I420.
    state.SetItemsProcessed(int64_t(state.iterations()) * g.wd * g.hd);
}

void benchScale(benchmark::State& state, Geometry g, uint32_t format, uint32_t method, uint32_t mask, size_t pad,
                bool bottomUp) {
    // Every bit of mask must be present, not just one of them.
    if ((vantrel::detectCpuFlags() & mask) != mask) {
        state.SkipWithError("processor lacks this variant");
        return;
    }
    // Pictures and engine are built before the loop, which leaves their set-up out of the timing.
    Picture src(format, g.ws, g.hs, pad, bottomUp), dst(format, g.wd, g.hd, 0, false);
    std::unique_ptr<VantrelEngine_> engine(new VantrelEngine_(mask));
    for (auto _ : state) {
        if (vantrel_scale(engine.get(), &src.p, &dst.p, method) != RESULT_OK) {
            state.SkipWithError("vantrel_scale failed");
            return;
        }
        // Makes the compiler treat the destination's bytes as read, so the writes count as needed
        // in each iteration.
        benchmark::ClobberMemory();
    }
    account(state, g);
}

#if VANTREL_HAVE_LIBYUV
void benchLibyuv(benchmark::State& state, Geometry g, uint32_t format, libyuv::FilterMode mode) {
    Picture src(format, g.ws, g.hs, 0, false), dst(format, g.wd, g.hd, 0, false);
    const VantrelPicture &s = src.p, &d = dst.p;
    const int sw = int(g.ws), sh = int(g.hs), dw = int(g.wd), dh = int(g.hd);
    for (auto _ : state) {
        // The two planar formats pass three planes; the final branch takes NV12, the one other
        // format registered below, with its two.
        if (format == VANTREL_FORMAT_I420)
            libyuv::I420Scale(s.plane[0], int(s.stride[0]), s.plane[1], int(s.stride[1]), s.plane[2], int(s.stride[2]),
                              sw, sh, d.plane[0], int(d.stride[0]), d.plane[1], int(d.stride[1]), d.plane[2],
                              int(d.stride[2]), dw, dh, mode);
        else if (format == VANTREL_FORMAT_I444)
            libyuv::I444Scale(s.plane[0], int(s.stride[0]), s.plane[1], int(s.stride[1]), s.plane[2], int(s.stride[2]),
                              sw, sh, d.plane[0], int(d.stride[0]), d.plane[1], int(d.stride[1]), d.plane[2],
                              int(d.stride[2]), dw, dh, mode);
        else
            libyuv::NV12Scale(s.plane[0], int(s.stride[0]), s.plane[1], int(s.stride[1]), sw, sh, d.plane[0],
                              int(d.stride[0]), d.plane[1], int(d.stride[1]), dw, dh, mode);
        benchmark::ClobberMemory();
    }
    account(state, g);
}
#endif

// Registration happens in the constructor, so defining one static object adds all the benchmarks
// before main runs.
struct Registrar {
    Registrar() {
        const struct {
            uint32_t format;
            const char* name;
        } formats[] = {{VANTREL_FORMAT_I420, "i420"}, {VANTREL_FORMAT_NV12, "nv12"}, {VANTREL_FORMAT_I444, "i444"}};
        const std::vector<vantrel::ExactScaleKernelVariant> variants =
            vantrel::runnableVariants(vantrel::EXACT_SCALE_KERNEL_LEVELS, "bench_ext_scale", true);
        // Takes the last variant as the best, which needs a list that is not empty and is ordered
        // from the lowest level up.
        const uint32_t best = variants.back().requiredFlags;
        for (const Geometry& g : kGeometries)
            for (const auto& f : formats) {
                const std::string group = "ExtScale/" + std::to_string(g.ws) + "x" + std::to_string(g.hs) + "-" +
                                          std::to_string(g.wd) + "x" + std::to_string(g.hd) + "/" + f.name + "/";
                for (const vantrel::ExactScaleKernelVariant& v : variants)
                    benchmark::RegisterBenchmark((group + "exact_" + v.name).c_str(), benchScale, g, f.format,
                                                 uint32_t(VANTREL_SCALE_EXACT), v.requiredFlags, size_t(0), false);
                // 64 bytes of padding turn a 1920-byte luma row into a stride of 1984.
                benchmark::RegisterBenchmark((group + "exact_strided").c_str(), benchScale, g, f.format,
                                             uint32_t(VANTREL_SCALE_EXACT), best, size_t(64), false);
                benchmark::RegisterBenchmark((group + "exact_bottom_up").c_str(), benchScale, g, f.format,
                                             uint32_t(VANTREL_SCALE_EXACT), best, size_t(0), true);
                // Fast and auto get all the detected processor flags, since best holds just what
                // the exact method's top variant requires.
                benchmark::RegisterBenchmark((group + "fast").c_str(), benchScale, g, f.format,
                                             uint32_t(VANTREL_SCALE_FAST), vantrel::detectCpuFlags(), size_t(0), false);
                benchmark::RegisterBenchmark((group + "auto").c_str(), benchScale, g, f.format,
                                             uint32_t(VANTREL_SCALE_AUTO), vantrel::detectCpuFlags(), size_t(0), false);
#if VANTREL_HAVE_LIBYUV
                benchmark::RegisterBenchmark((group + "libyuv_bilinear").c_str(), benchLibyuv, g, f.format,
                                             libyuv::kFilterBilinear);
                benchmark::RegisterBenchmark((group + "libyuv_box").c_str(), benchLibyuv, g, f.format,
                                             libyuv::kFilterBox);
#endif
            }
    }
};
const Registrar registrar;

}  // namespace
