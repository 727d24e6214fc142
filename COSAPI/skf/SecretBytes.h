#ifndef COSAPI_SKF_SECRETBYTES_H
#define COSAPI_SKF_SECRETBYTES_H

#include <cstddef>
#include <vector>

#include "COSAPI/protocol/ProtocolBytes.h"

namespace skf {

using protocol::wipe;

// Bytes that held a key, a PIN or a plaintext: wiped before their storage is freed.
class SecretBytes {
  public:
    SecretBytes() = default;
    explicit SecretBytes(size_t length) : m_bytes(length, 0) {}
    ~SecretBytes() { skf::wipe(m_bytes); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    unsigned char* data() { return m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }
    unsigned char& operator[](size_t i) { return m_bytes[i]; }

    // Wipes what it held and holds `length` zero bytes.
    void assign(size_t length) {
        skf::wipe(m_bytes);
        m_bytes.assign(length, 0);
    }

  private:
    std::vector<unsigned char> m_bytes;
};

}  // namespace skf

#endif
