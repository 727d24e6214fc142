#ifndef COSAPI_MANAGEMENT_DEVAPI_WBFMOCFPMODULE_H
#define COSAPI_MANAGEMENT_DEVAPI_WBFMOCFPMODULE_H

#include "COSAPI/management/DevAPI_WBFMOCFPModulePure.h"
#include "COSAPI/management/WBFChannelOps.h"

// Full device API of a USB match-on-chip module: adds the connection set-up, the
// channel key, SM2 signing and formatting.
class DevAPI_WBFMOCFPModule : public WBFChannelOps<DevAPI_WBFMOCFPModulePure> {
  public:
    DevAPI_WBFMOCFPModule(BaseAPIEx_WBFKey* baseAPI, _COSAPI_COSTYPE cosType);
    DevAPI_WBFMOCFPModule(BaseAPIEx_WBFKey* baseAPI, _COSAPI_COSTYPE cosType,
                          unsigned char needReply);

    // Type and data are not sent: the module has one format.
    COSAPI_RET formatDevice(void* dev, const _cosDeviceContext* ctx, unsigned char type,
                            const unsigned char* data, unsigned long length) override;
    // Takes a waiting reply off the link, reads the module's identity into the feature
    // table and stores the channel IV; the channel stays plain.
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long length) override;

  protected:
    _COSAPI_COSTYPE m_cosType;
};

#endif
