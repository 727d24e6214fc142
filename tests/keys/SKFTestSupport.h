#ifndef TESTS_KEYS_SKFTESTSUPPORT_H
#define TESTS_KEYS_SKFTESTSUPPORT_H

#include <openssl/evp.h>

#include <memory>
#include <string>

#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/skf/SKFAPI_SKFKeys.h"
#include "COSAPI/skf/SKFRecords.h"
#include "tests/keys/KeyTestSupport.h"

namespace skftest {

using namespace keytest;

// SM4 and SHA-1 straight from OpenSSL, apart from the library's own wrappers.
inline Bytes sm4(const char* mode, const Bytes& key, const Bytes& iv, const Bytes& in) {
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, mode, nullptr);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    Bytes out(in.size() + 16);
    int n = 0;
    int tail = 0;
    EVP_EncryptInit_ex2(context, cipher, key.data(), iv.empty() ? nullptr : iv.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_EncryptUpdate(context, out.data(), &n, in.data(), static_cast<int>(in.size()));
    EVP_EncryptFinal_ex(context, out.data() + n, &tail);
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(cipher);
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

inline Bytes sha1(const Bytes& in) {
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    EVP_Digest(in.data(), in.size(), digest.data(), &n, EVP_sha1(), nullptr);
    digest.resize(n);
    return digest;
}

// The key of a PIN as the key derives it: SHA-1 over the PIN padded to 16, cut to 16.
inline Bytes pinKeyOf(const std::string& pin) {
    Bytes block(pin.begin(), pin.end());
    block.resize(16, 0);
    Bytes digest = sha1(block);
    digest.resize(16);
    return digest;
}

// The 4-byte MAC of `input` under `key`: the last block of SM4-CBC with the challenge
// and zeros as IV, cut to 4 bytes.
inline Bytes cbcMac(const Bytes& key, const Bytes& challenge, const Bytes& input) {
    Bytes iv = challenge;
    iv.resize(16, 0);
    const Bytes cipher = sm4("SM4-CBC", key, iv, input);
    return Bytes(cipher.end() - 16, cipher.end() - 12);
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

inline Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes be16(unsigned long value) {
    return {static_cast<uint8_t>((value >> 8) & 0xFF), static_cast<uint8_t>(value & 0xFF)};
}

inline Bytes be32(unsigned long value) {
    return concat({be16(value >> 16), be16(value)});
}

// The application and container the command tests address, and their handles as sent.
constexpr unsigned short kApp = 0x1234;
constexpr unsigned short kCon = 0x5678;
inline const Bytes kHandles{0x12, 0x34, 0x56, 0x78};

inline Bytes counting(size_t n, uint8_t first = 0) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

// A reply handed out to the caller, into a buffer of `room` bytes or as a size query.
struct HandOutCase {
    const char* what;
    Bytes reply;
    bool buffer;
    unsigned long room;
    COSAPI_RET result;
    unsigned long length;  // the caller's length afterwards
    uint8_t first;         // the buffer's first byte afterwards; 0xEE: untouched
};

// The three key classes over their transports; `key` is the USB one.
class SKFKeyTest : public KeyTest {
  protected:
    // Answers `c.reply` to the one command that `call(buffer, &length)` sends and checks
    // what the caller gets in an 8-byte buffer of 0xEE: nothing past the data written.
    template <class Call>
    static void expectHandOut(const HandOutCase& c, Call call) {
        SCOPED_TRACE(testing::Message()
                     << c.what << ", reply of " << c.reply.size() << ", room " << c.room);
        script().reset();
        script().push(KeyAnswer::reply(c.reply));
        Bytes out(8, 0xEE);
        unsigned long length = c.room;
        EXPECT_EQ(call(c.buffer ? out.data() : nullptr, &length), c.result);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(out[0], c.first);
        if (c.result == cosret::OK && c.buffer && c.length < out.size()) {
            EXPECT_EQ(out[c.length], 0xEE);
        }
        EXPECT_EQ(script().requestCount(), 1u);
    }

    const unsigned char* u8(const Bytes& b) const { return b.data(); }
    // The commands sent so far as bytes.
    static std::vector<Bytes> apdus() {
        std::vector<Bytes> all;
        for (const KeyRequest& request : script().requests()) {
            all.push_back(request.apdu);
        }
        return all;
    }

    BaseAPIEx_HIDKey hid;
    BaseAPIEx_SPIKey spi;
    BaseAPIEx_WBFKey wbf;
    SKFAPI_SKFUKey key{&wbf};
};

}  // namespace skftest

#endif
