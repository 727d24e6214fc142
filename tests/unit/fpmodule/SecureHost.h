#ifndef TESTS_UNIT_FPMODULE_SECUREHOST_H
#define TESTS_UNIT_FPMODULE_SECUREHOST_H

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "COSAPI/COSAPI_Records.h"

namespace securetest {

using Bytes = std::vector<uint8_t>;

Bytes blobBytes(const _COSAPI_DATA_BLOB* blob);

// The caller of the secure-module calls: it makes the host's half of a connect and
// checks the module's answer the way an SDCP host does, with OpenSSL alone (none of
// the library's or the emulator's crypto), so it is an independent judge of both.
class SecureHost {
  public:
    SecureHost();

    // A new handshake record of the host's random and public key (caller frees it).
    _COSAPI_SDCP_Handshake_Host* hello() const;

    // The first check the answer fails ("" when all hold): "first CA certificate",
    // "model certificate", "model signature", "device signature", "MAC". On success the
    // MAC key is kept for the later exchanges.
    std::string check(const _COSAPI_SDCP_Handshake_Device& device);

    // HMAC-SHA-256 under the key of the last checked connect, of a label and parts.
    Bytes mac(const char* label, const std::vector<Bytes>& parts) const;

    Bytes random;
    Bytes publicKey;  // 04 || X || Y

  private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
    Bytes m_macKey;
};

}  // namespace securetest

#endif
