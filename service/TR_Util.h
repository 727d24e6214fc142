#ifndef SERVICE_TR_UTIL_H
#define SERVICE_TR_UTIL_H

#include "deviceConfig/TR_Log.h"

extern "C" {
// The service's own name for a library status; a fixed text for codes it does not know.
const char* TR_Util_GetCOSAPIRetString(int code);
}

#endif
