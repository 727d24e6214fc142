#ifndef COSAPI_MANAGEMENT_DEVAPI_WBFMOCFPMODULEPURE_H
#define COSAPI_MANAGEMENT_DEVAPI_WBFMOCFPMODULEPURE_H

#include "COSAPI/management/WBFModuleDevAPI.h"

// Raw access to a USB match-on-chip module: device information, to-loader, firmware
// clear, raw commands and selective suspend.
class DevAPI_WBFMOCFPModulePure : public WBFModuleDevAPI {
  public:
    explicit DevAPI_WBFMOCFPModulePure(BaseAPIEx_WBFKey* baseAPI);
    // needReply 0: the to-loader command is only sent, no answer is read.
    DevAPI_WBFMOCFPModulePure(BaseAPIEx_WBFKey* baseAPI, unsigned char needReply);

    COSAPI_RET setUSBSelectiveSuspend(void* dev, const _cosDeviceContext* ctx,
                                      unsigned long idleMs) override;

    COSAPI_RET fpModuleToLoader(void* dev, const _cosDeviceContext* ctx);
    COSAPI_RET fpModuleToLoader_v2(void* dev, const _cosDeviceContext* ctx);

  protected:
    unsigned char m_needReply = 1;

  private:
    COSAPI_RET switchToLoader(void* dev, const _cosDeviceContext* ctx,
                              const unsigned char* guard) override;
};

#endif
