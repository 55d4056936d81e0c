/* What every example host shares: the name of a result code and the report
 * of a failed call. */
#ifndef EXAMPLE_COMMON_H
#define EXAMPLE_COMMON_H

#include <stdio.h>
#include <string.h>

#include "result_name.h"
#include "vantrel.h"

/* Reports a failed call; returns 1 so that main can pass it on. */
static int reportFailure(const char* what, int32_t r) {
    fprintf(stderr, "%s: %s (%d)\n", what, resultName(r), (int)r);
    if (r == RESULT_UNSUPPORTED)
        fprintf(stderr, "%s: not available for these frames in this build of the library\n", what);
    return 1;
}

#endif
