#ifndef COSAPI_FPMODULE_RORORETCONVERT_H
#define COSAPI_FPMODULE_RORORETCONVERT_H

#include "COSAPI/COSAPI_Ret.h"

// The library code of a host algorithm result; UNKOWN for a result it does not know.
COSAPI_RET roro_ret_convert(int result);

#endif
