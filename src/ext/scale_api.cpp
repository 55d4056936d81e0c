#include "ext/ext_engine.h"
#include "ext/ext_export.h"

VANTREL_EXT_API int32_t vantrel_scale(VantrelEngine*, const VantrelPicture*, const VantrelPicture*, uint32_t) {
    return RESULT_UNSUPPORTED;
}
