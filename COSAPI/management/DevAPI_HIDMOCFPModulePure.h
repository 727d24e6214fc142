#ifndef COSAPI_MANAGEMENT_DEVAPI_HIDMOCFPMODULEPURE_H
#define COSAPI_MANAGEMENT_DEVAPI_HIDMOCFPMODULEPURE_H

#include "COSAPI/management/ModuleDevAPI.h"
#include "COSAPI/management/RawModuleAccess.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/ProtocalParam_HIDKey.h"

// The module device API over HID reports.
using HIDModuleDevAPI = ModuleDevAPI<BaseAPIEx_HIDKey, ProtocalParam_HIDKey>;

// Raw access to a match-on-chip module behind HID reports: raw commands only.
class DevAPI_HIDMOCFPModulePure : public RawModuleAccess<HIDModuleDevAPI> {
  public:
    explicit DevAPI_HIDMOCFPModulePure(BaseAPIEx_HIDKey* baseAPI);

    // Creates the transport's named lock for the device path; sends nothing.
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long length) override;

  protected:
    DevAPI_HIDMOCFPModulePure(BaseAPIEx_HIDKey* baseAPI, const WBFDevInfoRules& rules);

    COSAPI_RET createLock(const unsigned char* name, unsigned long length);
};

#endif
