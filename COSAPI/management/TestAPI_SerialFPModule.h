#ifndef COSAPI_MANAGEMENT_TESTAPI_SERIALFPMODULE_H
#define COSAPI_MANAGEMENT_TESTAPI_SERIALFPMODULE_H

#include "COSAPI/management/ModuleTestAPI.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/ProtocalParam_Serial.h"

// Self-tests of a fingerprint module on a serial line. The transport reads the replies
// with this object's parser, so it can send a command again after a bad frame; the
// device check waits 300 ms at most.
class TestAPI_SerialFPModule
    : public ModuleTestAPI<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule> {
  public:
    explicit TestAPI_SerialFPModule(BaseAPIEx_SerialFPModule* baseAPI) : ModuleTestAPI(baseAPI) {}

    COSAPI_RET checkDeviceValid(void* dev, const _cosDeviceContext* ctx) override;

  protected:
    COSAPI_RET run(void* dev, const _cosDeviceContext* ctx, unsigned char command,
                   const unsigned char* data, unsigned long length, CmdSet_SModule& reply) override;
    bool offersSelfCheck() const override { return featuresOfferSelfCheck(m_baseAPI->m_feature); }
};

#endif
