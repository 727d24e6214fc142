#ifndef DEVICECONFIG_TR_LOG_H
#define DEVICECONFIG_TR_LOG_H

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

// Every service log line goes through the library logger under the service's ident.
// It lives in the service's lowest folder, which the rest of the service builds on.
#define TR_LOG(...) \
    CommUtil_RecLog("trfinger", 4, __FILE__, __func__, __LINE__, __VA_ARGS__)  // NOLINT

#endif
