#ifndef COSAPI_MANAGEMENT_LOCKMODULEDEVAPI_H
#define COSAPI_MANAGEMENT_LOCKMODULEDEVAPI_H

#include <memory>

#include "COSAPI/api/DevAPI.h"
#include "COSAPI/protocol/ProtocolBytes.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

// What the device APIs of the fingerprint lock modules share: the connection's transport
// (not owned), the parser of the module's statuses, the version text where the module
// has one, the switch to the loader and the raw pass-through.
template <class Transport, class Parser>
class LockModuleDevAPI : public DevAPI {
  public:
    static constexpr int kToLoaderForm = 1;

    ~LockModuleDevAPI() override = default;

    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override;
    // The version text (flag 0x8000) where the mask offers it; other flags are
    // NOT_SUPPORTED and flags 0 send nothing. Always NOT_SUPPORTED with an empty mask.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    // Further arguments: two unsigned long values (ignored), the form (1 only).
    COSAPI_RET toLoader(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Further arguments: command, length, reply, reply length.
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;
    COSAPI_RET sendCommandEx(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                             ...) override;

    virtual COSAPI_RET fpModuleToLoader(void* dev, const _cosDeviceContext* ctx) = 0;

  protected:
    LockModuleDevAPI(Transport* baseAPI, unsigned int mask)
        : m_baseAPI(baseAPI), m_recvParser(new Parser()), m_mask(mask) {}

    // The module's version text, its status mapped.
    virtual COSAPI_RET readVersionText(void*, const _cosDeviceContext*, protocol::Bytes&) {
        return cosret::NOT_SUPPORTED;
    }
    // The raw exchange of sendCommand, and those of sendCommandEx by type; the arguments
    // passed the pass-through's checks.
    virtual COSAPI_RET sendRaw(void* dev, const _cosDeviceContext* ctx,
                               const wbf_module::PassArgs& args) = 0;
    virtual COSAPI_RET sendRawOfType(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                                     const wbf_module::PassArgs& args) = 0;

    Transport* m_baseAPI;
    std::unique_ptr<Parser> m_recvParser;

  private:
    unsigned int m_mask;
};

#endif
