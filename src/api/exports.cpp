#include <new>

#include "api/context.h"
#include "vantrel.h"

// 32-bit Windows promises the callee only 4-byte stack alignment; the SIMD
// kernels below these entry points assume the compiler's usual 16.
#if defined(__i386__)
#define VANTREL_ENTRY __attribute__((force_align_arg_pointer))
#else
#define VANTREL_ENTRY
#endif

#if defined(_WIN32)
#define VANTREL_EXPORT
#else
#define VANTREL_EXPORT __attribute__((visibility("default")))
#endif

using vantrel::AudioEngine;
using vantrel::Context;
using vantrel::VideoEngine;

namespace {

// Undoes the cast made in Vantrel_New. A null handle stays null, which is what the callers test
// for.
Context* contextOf(VantrelHandle handle) { return reinterpret_cast<Context*>(handle); }

// The road of every processing export: a null handle is refused, the
// engine is created on first use (the heap's exhaustion stays here: the
// context keeps a null pointer and the next call tries again), and the
// operation's result goes back unchanged.  Nothing thrown leaves.
template <typename Engine, typename Operation>
int32_t withEngine(VantrelHandle handle, Engine* Context::*slot, Operation op) {
    Context* context = contextOf(handle);
    if (!context) return RESULT_INVALID_PARAM;
    // A reference to the context's own pointer, not a copy: the assignment below must land in the
    // context, or each call would build and leak a new engine.
    Engine*& engine = context->*slot;
    if (!engine) {
        try {
            engine = new Engine();
        } catch (...) {
            engine = nullptr;
            // Whatever the constructor throws is reported as lack of memory; the language has
            // already released the object's storage by then.
            return RESULT_NO_MEMORY;
        }
    }
    try {
        return op(*engine);
    } catch (const std::bad_alloc&) {
        // The engine stays in its slot, so a later call reuses it.
        return RESULT_NO_MEMORY;
    } catch (...) {
        // An exception must not unwind into a host that may be plain C.
        return RESULT_UNSUPPORTED;
    }
}

}  // namespace

extern "C" {

VANTREL_EXPORT VANTREL_ENTRY VantrelHandle VANTREL_CALL Vantrel_New(void) {
    try {
        return reinterpret_cast<VantrelHandle>(new Context());
    } catch (...) {
        return nullptr;
    }
}

VANTREL_EXPORT VANTREL_ENTRY int32_t VANTREL_CALL Vantrel_Delete(VantrelHandle handle) {
    Context* context = contextOf(handle);
    if (!context) return RESULT_OK;
    // Context has no destructor that frees the engines, so they must go before it. Deleting an
    // engine that was never created is harmless.
    delete context->videoEngine;
    context->videoEngine = nullptr;
    delete context->audioEngine;
    context->audioEngine = nullptr;
    delete context;
    return RESULT_OK;
}

VANTREL_EXPORT VANTREL_ENTRY uint32_t VANTREL_CALL Vantrel_GetVersion(void) { return VANTREL_VERSION; }

VANTREL_EXPORT VANTREL_ENTRY int32_t VANTREL_CALL Vantrel_PCMResample(VantrelHandle handle, const AudioFrame* input,
                                                                      AudioFrame* output) {
    return withEngine(handle, &Context::audioEngine, [&](AudioEngine& e) { return e.process(input, output); });
}

VANTREL_EXPORT VANTREL_ENTRY int32_t VANTREL_CALL Vantrel_YUVClip(VantrelHandle handle, const VideoFrame* source,
                                                                  uint32_t left, uint32_t top,
                                                                  VideoFrame* destination) {
    return withEngine(handle, &Context::videoEngine,
                      [&](VideoEngine& e) { return e.crop(source, left, top, destination); });
}

VANTREL_EXPORT VANTREL_ENTRY int32_t VANTREL_CALL Vantrel_YUVResample(VantrelHandle handle, const VideoFrame* source,
                                                                      VideoFrame* destination) {
    return withEngine(handle, &Context::videoEngine, [&](VideoEngine& e) { return e.resample(source, destination); });
}

VANTREL_EXPORT VANTREL_ENTRY int32_t VANTREL_CALL Vantrel_YUVToRGB(VantrelHandle handle, const VideoFrame* source,
                                                                   VideoFrame* destination) {
    return withEngine(handle, &Context::videoEngine,
                      [&](VideoEngine& e) { return e.convertToRgb32(source, destination); });
}

}  // extern "C"
