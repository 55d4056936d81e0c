// The installed headers compile as C++ from C++98 on, warnings as errors.
#include "corvane.h"
#include "vantrel.h"

int vantrelHeaderCheck() { return Vantrel_GetVersion() == VANTREL_VERSION ? RESULT_OK : RESULT_UNSUPPORTED; }
