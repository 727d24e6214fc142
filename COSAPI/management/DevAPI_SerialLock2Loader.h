#ifndef COSAPI_MANAGEMENT_DEVAPI_SERIALLOCK2LOADER_H
#define COSAPI_MANAGEMENT_DEVAPI_SERIALLOCK2LOADER_H

#include "COSAPI/management/SerialLoader2DevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_SerialLockFPModule.h"

// The second-generation loader of the serial lock modules: the fingerprint modules'
// loader over the lock module's line.
class DevAPI_SerialLock2Loader : public SerialLoader2DevAPI<BaseAPIEx_SerialLockFPModule> {
  public:
    using SerialLoader2DevAPI::SerialLoader2DevAPI;
};

#endif
