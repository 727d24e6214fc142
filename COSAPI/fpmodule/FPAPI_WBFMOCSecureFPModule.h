#ifndef COSAPI_FPMODULE_FPAPI_WBFMOCSECUREFPMODULE_H
#define COSAPI_FPMODULE_FPAPI_WBFMOCSECUREFPMODULE_H

#include <cstdint>

#include "COSAPI/fpmodule/FPAPI_WBFMOCDataFPModule.h"
#include "COSAPI/management/WBFFamilyValues.h"

// A data-record module that speaks the Secure Device Connection Protocol. Each SDCP
// operation is one module command: the host's values go to the module as they are and
// its answers come back cut into byte strings, with the two CA certificates added to the
// connect answer. Checking certificates, signatures and MACs is the caller's.
class FPAPI_WBFMOCSecureFPModule : public FPAPI_WBFMOCDataFPModule {
  public:
    static constexpr const auto& m_ca1_cert = wbf_family::kSecureFirstCACert;
    static constexpr const auto& m_ca2_cert = wbf_family::kSecureSecondCACert;

    explicit FPAPI_WBFMOCSecureFPModule(BaseAPIEx_WBFKey* transport);
    ~FPAPI_WBFMOCSecureFPModule() override = default;

    COSAPI_RET get_cert_sizes(void* dev, const _cosDeviceContext* ctx, unsigned long* size1,
                              unsigned long* size2, unsigned long* size3) override;
    COSAPI_RET connect_secure(void* dev, const _cosDeviceContext* ctx,
                              const _COSAPI_SDCP_Handshake_Host* host,
                              _COSAPI_SDCP_Handshake_Device** device) override;
    COSAPI_RET reconnect_secure(void* dev, const _cosDeviceContext* ctx,
                                const _COSAPI_SDCP_Reconnect_Host* host,
                                _COSAPI_SDCP_Reconnect_Device** device) override;
    COSAPI_RET enroll_begin(void* dev, const _cosDeviceContext* ctx,
                            _COSAPI_DATA_BLOB** nonce) override;
    COSAPI_RET enroll_commit(void* dev, const _cosDeviceContext* ctx,
                             const _COSAPI_DATA_BLOB* id) override;
    COSAPI_RET enroll_discard(void* dev, const _cosDeviceContext* ctx) override;
    COSAPI_RET identify_confirm(void* dev, const _cosDeviceContext* ctx,
                                const _COSAPI_DATA_BLOB* nonce, _COSAPI_DATA_BLOB** id,
                                _COSAPI_DATA_BLOB** mac) override;
    COSAPI_RET get_secure_fp_list(void* dev, const _cosDeviceContext* ctx,
                                  _COSAPI_SDCP_SecureFingerType kind, _COSAPI_FPRecord* records,
                                  unsigned long* count) override;
    COSAPI_RET set_cert_protect(void* dev, const _cosDeviceContext* ctx, bool on) override;

  private:
    static constexpr uint64_t kCertSize = 3072;

    // Scrambles or descrambles `buffer` with the keystream shared with the firmware.
    COSAPI_RET cert_protect_decrypt(unsigned char* buffer, unsigned long length);
    // Cuts a connect answer into the device's handshake record.
    static COSAPI_RET parseConnectAnswer(const protocol::Bytes& answer,
                                         _COSAPI_SDCP_Handshake_Device** device);
    // One exchange that needs a connect first, with the bytes of `data` (may be null);
    // an answer of fewer than `minimum` bytes is refused.
    COSAPI_RET connectedExchange(void* dev, const _cosDeviceContext* ctx, unsigned char command,
                                 const _COSAPI_DATA_BLOB* data, size_t minimum,
                                 protocol::Bytes* answer);
    // Fills `records` with the slots of `kind` in the list answer `kinds`.
    COSAPI_RET fillSecureList(void* dev, const _cosDeviceContext* ctx, const protocol::Bytes& kinds,
                              _COSAPI_SDCP_SecureFingerType kind, bool dataForm,
                              _COSAPI_FPRecord* records, unsigned long* count);

    bool m_connected = false;
    uint64_t m_certSizes[3] = {kCertSize, kCertSize, kCertSize};
    bool m_certProtect = false;
};

#endif
