/*
 * Makes and frees the engine handle and reports the library version and result names to C callers.
 */
#include <new>

#include "ext/ext_engine.h"
#include "ext/ext_export.h"

VANTREL_EXT_API uint32_t vantrel_ext_version(void) { return VANTREL_EXT_VERSION; }

VANTREL_EXT_API const char* vantrel_result_name(int32_t result) {
    switch (result) {
    case RESULT_OK: return "RESULT_OK";
    case RESULT_NO_MEMORY: return "RESULT_NO_MEMORY";
    case RESULT_UNSUPPORTED: return "RESULT_UNSUPPORTED";
    case RESULT_NEED_MORE_INPUT: return "RESULT_NEED_MORE_INPUT";
    case RESULT_INVALID_PARAM: return "RESULT_INVALID_PARAM";
    case RESULT_BUFFER_TOO_SMALL: return "RESULT_BUFFER_TOO_SMALL";
    // Unlisted codes share this name; every result is a string literal, which callers must not
    // free.
    default: return "RESULT_UNKNOWN";
    }
}

VANTREL_EXT_API VantrelEngine* vantrel_engine_new(void) {
    try {
        // Exceptions must not cross the C boundary, so a failed construction becomes null.
        return new VantrelEngine_();
    } catch (...) {
        return nullptr;
    }
}

VANTREL_EXT_API void vantrel_engine_free(VantrelEngine* engine) { delete engine; }
