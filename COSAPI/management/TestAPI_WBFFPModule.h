#ifndef COSAPI_MANAGEMENT_TESTAPI_WBFFPMODULE_H
#define COSAPI_MANAGEMENT_TESTAPI_WBFFPMODULE_H

#include <memory>

#include "COSAPI/api/TestAPI.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/RecvParser_SModule.h"

// Self-tests of a USB fingerprint module. Commands travel under the connection's
// current channel key.
class TestAPI_WBFFPModule : public TestAPI {
  public:
    explicit TestAPI_WBFFPModule(BaseAPIEx_WBFKey* baseAPI);
    ~TestAPI_WBFFPModule() override;

    // Non-zero `encrypt`: one SM4 encryption test on the module; zero: one decryption test.
    COSAPI_RET testSM4(void* dev, const _cosDeviceContext* ctx, unsigned char encrypt) override;
    // The module signs with its SM2 key; the signature comes back under the size rule.
    COSAPI_RET testSM2(void* dev, const _cosDeviceContext* ctx, unsigned char* signature,
                       unsigned long* length) override;
    // Asks the module to check itself when its feature table says it can; 0 otherwise.
    COSAPI_RET checkDeviceValid(void* dev, const _cosDeviceContext* ctx) override;

  private:
    COSAPI_RET checkObjects() const;

    BaseAPIEx_WBFKey* m_baseAPI;
    std::unique_ptr<RecvParser_SModule> m_recvParser;
};

#endif
