// The extended API's header compiles as C++ from C++98 on, warnings as errors.
#include "vantrel_ext.h"

int vantrelExtHeaderCheck() { return vantrel_ext_version() == VANTREL_EXT_VERSION ? RESULT_OK : RESULT_UNSUPPORTED; }
