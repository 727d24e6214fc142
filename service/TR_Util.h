#ifndef SERVICE_TR_UTIL_H
#define SERVICE_TR_UTIL_H

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

// Every service log line goes through the library logger under the service's ident.
#define TR_LOG(...) \
    CommUtil_RecLog("trfinger", 4, __FILE__, __func__, __LINE__, __VA_ARGS__)  // NOLINT

extern "C" {
// The service's own name for a library status; a fixed text for codes it does not know.
const char* TR_Util_GetCOSAPIRetString(int code);
}

#endif
