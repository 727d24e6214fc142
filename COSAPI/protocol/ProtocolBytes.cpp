/*
 * Copies, appends and clears byte vectors, with empty input handled apart because an empty
 * vector's data pointer may be null.
 */
#include "COSAPI/protocol/ProtocolBytes.h"

#include <openssl/crypto.h>

#include <cstring>

namespace protocol {

COSAPI_RET copyOut(const Bytes& bytes, unsigned char* out, unsigned long* len) {
    if (len == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (out == nullptr) {
        *len = bytes.size();
        return cosret::OK;
    }
    if (*len < bytes.size()) {
        return cosret::BUFFER_TOO_SMALL;
    }
    if (!bytes.empty()) {
        std::memcpy(out, bytes.data(), bytes.size());
    }
    *len = bytes.size();
    return cosret::OK;
}

// Null or empty input adds nothing. `data` must not point into `bytes`, since insert may
// reallocate it.
void appendBytes(Bytes& bytes, const unsigned char* data, size_t length) {
    if (data != nullptr && length != 0) {
        bytes.insert(bytes.end(), data, data + length);
    }
}

void wipe(Bytes& bytes) {
    if (!bytes.empty()) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
    }
}

}  // namespace protocol
