/*
 * Assembles the payloads of the smart keys' ECC commands and parses what comes back. A payload
 * grows in a Bytes, or is laid out in a SecretBytes when it holds a private key, and eccRequest or
 * eccCommand wraps it. On the way back fits proves that a field lies inside the reply before
 * appendField takes it. Parsed bytes are appended, so whatever the caller's buffer already held
 * stays in front of them.
 */
#include "COSAPI/skf/SKFEccCommands.h"

#include <cstring>

namespace skf {

namespace {

constexpr size_t kField = 4;

// Subtracts from the reply size instead of adding `at` and `length`, so a huge announced length
// cannot wrap round. In a 10-byte reply with `at` 4, a length of 6 passes and 7 fails.
bool fits(const Bytes& reply, size_t at, unsigned long length) {
    return at <= reply.size() && length <= reply.size() - at;
}

void appendField(const Bytes& reply, size_t at, unsigned long length, Bytes* out) {
    out->insert(out->end(), reply.begin() + static_cast<std::ptrdiff_t>(at),
                reply.begin() + static_cast<std::ptrdiff_t>(at + length));
}

}  // namespace

COSAPI_RET handOut(COSAPI_RET ret, const Bytes& bytes, unsigned char* out, unsigned long* length) {
    // A failed read returns its own code before copyOut runs, so a partly filled `bytes` never
    // reaches the caller.
    return ret != cosret::OK ? ret : protocol::copyOut(bytes, out, length);
}

void appendEccKey(Bytes& data, unsigned int bits, const unsigned char* key, unsigned long length) {
    protocol::appendBE32(data, bits);
    protocol::appendBytes(data, key, length);
}

bool appendCipherBlob(Bytes& data, unsigned int bits, const unsigned char* blob,
                      unsigned long length) {
    // At 256 bits the head is 64 + 32 = 96 bytes: a 100-byte blob gets a text length of 4 inserted
    // after it, and a 96-byte blob an empty text.
    const unsigned long head = pointLength(bits) + kEccHashLength;
    if (length < head) {
        return false;
    }
    protocol::appendBytes(data, blob, head);
    appendCounted(data, blob + head, length - head);
    return true;
}

void privateEccRequest(unsigned int bits, const unsigned char* key, unsigned long length,
                       const Bytes& tail, SecretBytes& data) {
    Bytes head;
    protocol::appendBE32(head, bits);
    // Sized once for all three parts, so the private key is copied straight to its final place.
    // Only the bit length passes through the plain `head`.
    data.assign(head.size() + length + tail.size());
    std::memcpy(data.data(), head.data(), head.size());
    if (length != 0) {
        std::memcpy(data.data() + head.size(), key, length);
    }
    if (!tail.empty()) {
        std::memcpy(data.data() + head.size() + length, tail.data(), tail.size());
    }
}

KeyApdu eccRequest(unsigned char ins, unsigned char p1, const Bytes& data) {
    KeyApdu apdu = carryExpect(ins, 0, data.data(), data.size(), 0);
    // P1 is set afterwards because carryExpect is given only P2, here 0.
    apdu.p1 = p1;
    return apdu;
}

KeyApdu eccCommand(unsigned char ins, const Bytes& data) {
    return carry(ins, 0, data.data(), data.size());
}

COSAPI_RET readEccPoint(const Bytes& reply, unsigned int bits, Bytes* point) {
    return reply.size() == pointLength(bits) ? readLeadingPoint(reply, bits, point)
                                             : cosret::RECEIVE_DATA_INVALID;
}

COSAPI_RET readLeadingPoint(const Bytes& reply, unsigned int bits, Bytes* point) {
    if (!fits(reply, 0, pointLength(bits))) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    appendField(reply, 0, pointLength(bits), point);
    return cosret::OK;
}

COSAPI_RET readSizedPoint(const Bytes& reply, unsigned int* bits, Bytes* point, size_t* used) {
    if (!fits(reply, 0, kField)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    *bits = protocol::readBE32(reply.data());
    const unsigned long length = pointLength(*bits);
    if (!fits(reply, kField, length)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    appendField(reply, kField, length, point);
    *used = kField + length;
    return cosret::OK;
}

COSAPI_RET readCipherBlob(const Bytes& reply, unsigned int* bits, Bytes* blob, size_t* used) {
    size_t at = 0;
    const COSAPI_RET ret = readSizedPoint(reply, bits, blob, &at);
    if (ret != cosret::OK) {
        return ret;
    }
    // One test covers the hash and the text length behind it. At 256 bits the point ends at 68,
    // the hash at 100 and the length field at 104, where the text starts. A failure from here on
    // leaves the point in `blob` and *used unwritten.
    if (!fits(reply, at, kEccHashLength + kField)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    appendField(reply, at, kEccHashLength, blob);
    at += kEccHashLength;
    const uint32_t text = protocol::readBE32(reply.data() + at);
    at += kField;
    if (!fits(reply, at, text)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    appendField(reply, at, text, blob);
    *used = at + text;
    return cosret::OK;
}

COSAPI_RET readCounted(const Bytes& reply, Bytes* bytes) {
    uint32_t length = 0;
    if (readField32(reply, 0, &length) != cosret::OK || !fits(reply, kField, length)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    appendField(reply, kField, length, bytes);
    return cosret::OK;
}

COSAPI_RET readField32(const Bytes& reply, size_t at, uint32_t* value) {
    if (!fits(reply, at, kField)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    *value = protocol::readBE32(reply.data() + at);
    return cosret::OK;
}

COSAPI_RET readPublicKey(const Bytes& reply, unsigned int* bits, unsigned char* kind, Bytes* key) {
    if (!fits(reply, 0, kField)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    *bits = protocol::readBE32(reply.data());
    // The reply names no kind, so the size of the rest decides. At 256 bits 64 bytes mean an ECC
    // point; at 1024 bits 128 + 4 = 132 bytes mean an RSA modulus and exponent. Other sizes are
    // refused with *kind unwritten.
    const size_t n = reply.size() - kField;
    if (n == pointLength(*bits)) {
        *kind = kKeyKindEcc;
    } else if (n == (*bits >> 3) + kField) {
        *kind = kKeyKindRsa;
    } else {
        return cosret::RECEIVE_DATA_INVALID;
    }
    appendField(reply, kField, n, key);
    return cosret::OK;
}

}  // namespace skf
