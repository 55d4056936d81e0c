/* What every example host shares: the name of a result code and the report
 * of a failed call. */
#ifndef EXAMPLE_COMMON_H
#define EXAMPLE_COMMON_H

#include <stdio.h>
#include <string.h>

#include "vantrel.h"

static const char *resultName(int32_t r) {
    switch (r) {
        case RESULT_OK: return "RESULT_OK";
        case RESULT_NO_MEMORY: return "RESULT_NO_MEMORY";
        case RESULT_UNSUPPORTED: return "RESULT_UNSUPPORTED";
        case RESULT_NEED_MORE_INPUT: return "RESULT_NEED_MORE_INPUT";
        case RESULT_INVALID_PARAM: return "RESULT_INVALID_PARAM";
        case RESULT_BUFFER_TOO_SMALL: return "RESULT_BUFFER_TOO_SMALL";
        default: return "an unknown code";
    }
}

/* Reports a failed call; returns 1 so that main can pass it on. */
static int reportFailure(const char *what, int32_t r) {
    fprintf(stderr, "%s: %s (%d)\n", what, resultName(r), (int)r);
    if (r == RESULT_UNSUPPORTED)
        fprintf(stderr, "%s: not available for these frames in this build of the library\n", what);
    return 1;
}

#endif
