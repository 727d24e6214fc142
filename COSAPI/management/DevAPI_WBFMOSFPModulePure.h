#ifndef COSAPI_MANAGEMENT_DEVAPI_WBFMOSFPMODULEPURE_H
#define COSAPI_MANAGEMENT_DEVAPI_WBFMOSFPMODULEPURE_H

#include "COSAPI/management/WBFChannelOps.h"
#include "COSAPI/management/WBFHostMatchDevAPI.h"

// Raw access to a USB capture-only module. Unlike the match-on-host raw classes it also
// formats, signs and takes channel keys; without a set-up the transport has no feature
// table, so a channel key is never sent.
class DevAPI_WBFMOSFPModulePure : public WBFChannelOps<WBFHostMatchDevAPI> {
  public:
    DevAPI_WBFMOSFPModulePure(BaseAPIEx_WBFKey* baseAPI, _COSAPI_COSTYPE cosType);

    COSAPI_RET formatDevice(void* dev, const _cosDeviceContext* ctx, unsigned char type,
                            const unsigned char* data, unsigned long length) override;

  protected:
    _COSAPI_COSTYPE m_cosType;
};

#endif
