/*
 * Checks the digest functions of CommUtil_Crypto.h against a table of known answers, then the
 * rules for size queries, short buffers and null pointers on SHA-256 and SM3. The length argument
 * carries the buffer's capacity in and the digest's size out.
 */
#include <gtest/gtest.h>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "tests/unit/crypto/crypto_test_util.h"

using namespace commutil;
using namespace crypto_test;

namespace {

using DigestFunction = CommUtilRetCode (*)(const unsigned char*, size_t, unsigned char*, size_t*);

// One known answer: the message is plain text, the expected digest is lower-case hex.
struct DigestVector {
    const char* name;
    DigestFunction digest;
    const char* message;
    const char* expected;
};

// FIPS 180 examples, the RIPEMD-160 authors' values and GB/T 32905 example 1.
const DigestVector kDigestVectors[] = {
    {"sha1", CommUtil_sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"sha256", CommUtil_sha256, "abc",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"sha256 empty", CommUtil_sha256, "",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"sha512", CommUtil_sha512, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {"ripemd160", CommUtil_ripemd160, "abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {"sm3", CommUtil_sm3, "abc",
     "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"},
};

TEST(CommUtilDigest, KnownAnswers) {
    for (const DigestVector& v : kDigestVectors) {
        const Bytes message = FromText(v.message);
        // Large enough for the longest digest in the table, the 64 bytes of SHA-512.
        unsigned char digest[64] = {};
        size_t length = sizeof(digest);
        ASSERT_EQ(v.digest(message.data(), message.size(), digest, &length), COMMUTIL_OK) << v.name;
        // length must have dropped from 64 to the digest's own size, or the unused zeros would
        // appear in the text.
        EXPECT_EQ(ToHex(digest, length), v.expected) << v.name;
    }
}

TEST(CommUtilDigest, SizeQueryAndShortBuffer) {
    const Bytes message = FromText("abc");
    size_t length = 0;
    EXPECT_EQ(CommUtil_sha256(message.data(), message.size(), nullptr, &length), COMMUTIL_OK);
    EXPECT_EQ(length, 32u);
    unsigned char digest[32] = {};
    // One byte short. Unlike the Base64 and curve functions, the digest leaves the length as it
    // was instead of writing the needed size back.
    length = 31;
    EXPECT_EQ(CommUtil_sha256(message.data(), message.size(), digest, &length),
              COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 31u);
}

TEST(CommUtilDigest, MissingPointersAreRefused) {
    unsigned char digest[32] = {};
    size_t length = sizeof(digest);
    EXPECT_EQ(CommUtil_sm3(nullptr, 3, digest, &length), COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_sm3(digest, 3, digest, nullptr), COMMUTIL_ARGUMENTBAD);
    // A null message is refused with length 3 but accepted with length 0, where it is the empty
    // message. length is not set again after the refused calls, so it must still offer room for
    // the 32 bytes.
    EXPECT_EQ(CommUtil_sm3(nullptr, 0, digest, &length), COMMUTIL_OK);
    EXPECT_EQ(ToHex(digest, length),
              "1ab21d8355cfa17f8e61194831e81a8f22bec8c728fefb747ed035eb5082aa2b");
}

}  // namespace
