#ifndef COSAPI_SKF_SECRETBYTES_H
#define COSAPI_SKF_SECRETBYTES_H

#include <openssl/crypto.h>

#include <cstddef>
#include <vector>

namespace skf {

// Bytes that held a key, a PIN or a plaintext: wiped before their storage is freed.
class SecretBytes {
  public:
    SecretBytes() = default;
    explicit SecretBytes(size_t length) : m_bytes(length, 0) {}
    ~SecretBytes() { wipe(); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    unsigned char* data() { return m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }
    unsigned char& operator[](size_t i) { return m_bytes[i]; }

    // Wipes what it held and holds `length` zero bytes.
    void assign(size_t length) {
        wipe();
        m_bytes.assign(length, 0);
    }

  private:
    void wipe() {
        if (!m_bytes.empty()) {
            OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
        }
    }

    std::vector<unsigned char> m_bytes;
};

}  // namespace skf

#endif
