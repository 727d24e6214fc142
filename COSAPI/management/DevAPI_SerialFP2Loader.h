#ifndef COSAPI_MANAGEMENT_DEVAPI_SERIALFP2LOADER_H
#define COSAPI_MANAGEMENT_DEVAPI_SERIALFP2LOADER_H

#include "COSAPI/management/SerialLoader2DevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"

// The second-generation loader of the serial fingerprint modules.
class DevAPI_SerialFP2Loader : public SerialLoader2DevAPI<BaseAPIEx_SerialFPModule> {
  public:
    using SerialLoader2DevAPI::SerialLoader2DevAPI;
};

#endif
