#ifndef COSAPI_DEVICES_QBTXAPI_WBFMOH160FPMODULE_H
#define COSAPI_DEVICES_QBTXAPI_WBFMOH160FPMODULE_H

#include "COSAPI/devices/QBTXModuleAPI.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/ProtocalParam_WBFKey.h"

// The authenticator extension of the USB modules, whether they match on the chip or on
// the host.
class QBTXAPI_WBFMOH160FPModule : public QBTXModuleAPI<BaseAPIEx_WBFKey, ProtocalParam_WBFKey> {
  public:
    explicit QBTXAPI_WBFMOH160FPModule(BaseAPIEx_WBFKey* baseAPI) : QBTXModuleAPI(baseAPI) {}
};

#endif
