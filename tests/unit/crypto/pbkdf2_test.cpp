/*
 * Checks CommUtil_pbkdf2, which takes its PRF as a function pointer together with that PRF's
 * output size. The first test derives keys for published password and salt pairs; the second
 * covers rounding, buffer size, refused arguments and errors from the PRF. The key size is
 * requested in bits, whereas the buffer capacity and the returned length are in bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "tests/unit/crypto/crypto_test_util.h"

using namespace commutil;
using namespace crypto_test;

namespace {

// password and salt are std::string because one vector has zero bytes inside them. That entry
// passes explicit lengths, 9 and 5; built from the bare literals, the strings would stop at "pass"
// and "sa".
struct Pbkdf2Vector {
    std::string password;
    std::string salt;
    uint32_t iterations;
    size_t keyLength;
    const char* expected;
};

// RFC 6070 (PBKDF2-HMAC-SHA1); the 16,777,216-iteration case is left out for time.
const Pbkdf2Vector kPbkdf2Vectors[] = {
    {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
    {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
    {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
    {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
     "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
    {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16,
     "56fa6aa75548099dcc37d7f03425e0c3"},
};

TEST(CommUtilPbkdf2, Rfc6070Vectors) {
    for (const Pbkdf2Vector& v : kPbkdf2Vectors) {
        const Bytes password = FromText(v.password);
        const Bytes salt = FromText(v.salt);
        Bytes key(v.keyLength);
        size_t length = key.size();
        // The 25-byte vector asks for 8 * 25 = 200 bits and needs two 20-byte SHA-1 blocks, the
        // second cut to 5 bytes. The 16-byte vector cuts its only block.
        ASSERT_EQ(
            CommUtil_pbkdf2(CommUtil_hmac_sha1, 20, password.data(), password.size(), salt.data(),
                            salt.size(), v.iterations, 8 * v.keyLength, key.data(), &length),
            COMMUTIL_OK)
            << v.expected;
        EXPECT_EQ(length, v.keyLength);
        EXPECT_EQ(ToHex(key), v.expected);
    }
}

TEST(CommUtilPbkdf2, LengthAndArgumentRules) {
    const Bytes password = FromText("password");
    const Bytes salt = FromText("salt");
    Bytes key(25);
    // 200 bits need 25 bytes, so 24 is one short. The refused call writes the required size back
    // to length.
    size_t length = 24;
    EXPECT_EQ(CommUtil_pbkdf2(CommUtil_hmac_sha1, 20, password.data(), password.size(), salt.data(),
                              salt.size(), 1, 200, key.data(), &length),
              COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 25u);
    // Bits are rounded up to whole bytes.
    length = 25;
    // 193 bits are one more than 24 bytes hold, so the result takes 25 bytes.
    EXPECT_EQ(CommUtil_pbkdf2(CommUtil_hmac_sha1, 20, password.data(), password.size(), salt.data(),
                              salt.size(), 1, 193, key.data(), &length),
              COMMUTIL_OK);
    EXPECT_EQ(length, 25u);

    // Gives the empty-password call below a valid pointer, so that the zero length alone is at
    // issue.
    const uint8_t none = 0;
    // From here on most requests are for 160 bits, or 20 bytes, which fit the 25-byte key buffer,
    // so its size does not explain the refusals. The last two calls declare a wrong PRF size:
    // SHA-1 yields 20 bytes where 32 are declared, and SHA-256 needs 32 where 16 are declared.
    EXPECT_EQ(CommUtil_pbkdf2(nullptr, 20, password.data(), 8, salt.data(), 4, 1, 160, key.data(),
                              &length),
              COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_pbkdf2(CommUtil_hmac_sha1, 0, password.data(), 8, salt.data(), 4, 1, 160,
                              key.data(), &length),
              COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_pbkdf2(CommUtil_hmac_sha1, 20, password.data(), 8, salt.data(), 4, 0, 160,
                              key.data(), &length),
              COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_pbkdf2(CommUtil_hmac_sha1, 20, password.data(), 8, nullptr, 4, 1, 160,
                              key.data(), &length),
              COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_pbkdf2(CommUtil_hmac_sha1, 20, &none, 0, salt.data(), 4, 1, 160, key.data(),
                              &length),
              COMMUTIL_ARGUMENTBAD);
    // A PRF size that does not match the PRF's output is refused, not mixed.
    EXPECT_EQ(CommUtil_pbkdf2(CommUtil_hmac_sha1, 32, password.data(), 8, salt.data(), 4, 1, 160,
                              key.data(), &length),
              COMMUTIL_ARGUMENTBAD);
    // A PRF failure comes back unchanged.
    EXPECT_EQ(CommUtil_pbkdf2(CommUtil_hmac_sha256, 16, password.data(), 8, salt.data(), 4, 1, 128,
                              key.data(), &length),
              COMMUTIL_BUFFER_TOO_SMALL);
}

}  // namespace
