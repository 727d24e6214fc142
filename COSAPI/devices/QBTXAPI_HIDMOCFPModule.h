#ifndef COSAPI_DEVICES_QBTXAPI_HIDMOCFPMODULE_H
#define COSAPI_DEVICES_QBTXAPI_HIDMOCFPMODULE_H

#include "COSAPI/devices/QBTXModuleAPI.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/ProtocalParam_HIDKey.h"

// The authenticator extension of a match-on-chip module behind HID reports.
class QBTXAPI_HIDMOCFPModule : public QBTXModuleAPI<BaseAPIEx_HIDKey, ProtocalParam_HIDKey> {
  public:
    explicit QBTXAPI_HIDMOCFPModule(BaseAPIEx_HIDKey* baseAPI) : QBTXModuleAPI(baseAPI) {}
};

#endif
