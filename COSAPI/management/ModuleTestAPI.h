#ifndef COSAPI_MANAGEMENT_MODULETESTAPI_H
#define COSAPI_MANAGEMENT_MODULETESTAPI_H

#include <memory>

#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/api/TestAPI.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/RecvParser_SModule.h"

// The self-tests of the fingerprint modules, the same on every transport: SM4 and SM2
// tests (command 0xFE) and the device check (command 0x08), each under the transport's
// current channel key, with `Param` as the framing parameter of every command.
template <class Transport, class Param>
class ModuleTestAPI : public TestAPI {
  public:
    ~ModuleTestAPI() override = default;

    // Non-zero `encrypt`: one SM4 encryption test on the module; zero: one decryption test.
    COSAPI_RET testSM4(void* dev, const _cosDeviceContext* ctx, unsigned char encrypt) override;
    // The module signs with its SM2 key; the signature comes back under the size rule.
    COSAPI_RET testSM2(void* dev, const _cosDeviceContext* ctx, unsigned char* signature,
                       unsigned long* length) override;
    // Asks the module to check itself when it can; 0 without a command otherwise.
    COSAPI_RET checkDeviceValid(void* dev, const _cosDeviceContext* ctx) override;

  protected:
    explicit ModuleTestAPI(Transport* baseAPI)
        : m_baseAPI(baseAPI), m_recvParser(new RecvParser_SModule()) {}

    // One module command and its mapped status; the reply stays in `reply`.
    virtual COSAPI_RET run(void* dev, const _cosDeviceContext* ctx, unsigned char command,
                           const unsigned char* data, unsigned long length, CmdSet_SModule& reply);
    // Whether the module takes the device check.
    virtual bool offersSelfCheck() const = 0;

    Transport* m_baseAPI;
    std::unique_ptr<RecvParser_SModule> m_recvParser;

  private:
    COSAPI_RET checkObjects() const;
};

// Whether the feature table that connection set-up lent the transport offers the check.
inline bool featuresOfferSelfCheck(const COSFeature_FPModule* features) {
    return features != nullptr && features->m_supportSelfCheck != 0;
}

#endif
