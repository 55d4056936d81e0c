/* The name of a result code, for a host's messages: "RESULT_UNSUPPORTED".
 * Header-only, C and C++; shared by the example hosts, the player and the
 * vantrel tool. */
#ifndef VANTREL_RESULT_NAME_H
#define VANTREL_RESULT_NAME_H

#include "vantrel.h"

/* The code's name, or `unknown` for a value the header does not define. */
static inline const char* resultNameOr(int32_t r, const char* unknown) {
    switch (r) {
    case RESULT_OK: return "RESULT_OK";
    case RESULT_NO_MEMORY: return "RESULT_NO_MEMORY";
    case RESULT_UNSUPPORTED: return "RESULT_UNSUPPORTED";
    case RESULT_NEED_MORE_INPUT: return "RESULT_NEED_MORE_INPUT";
    case RESULT_INVALID_PARAM: return "RESULT_INVALID_PARAM";
    case RESULT_BUFFER_TOO_SMALL: return "RESULT_BUFFER_TOO_SMALL";
    default: return unknown;
    }
}

static inline const char* resultName(int32_t r) { return resultNameOr(r, "an unknown code"); }

#endif
