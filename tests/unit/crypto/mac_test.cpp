/*
 * Checks the HMAC functions for SHA-1, SHA-256 and SHA-512 and the DES-based CommUtil_2des_mac8
 * against fixed answers, then checks which arguments they refuse. The HMAC functions share one
 * signature, so a single loop runs a table of vectors through a function pointer. In both families
 * the length argument is read on entry and overwritten with the MAC size on success, so the tests
 * set it again before a call that depends on it.
 */
#include <gtest/gtest.h>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "tests/unit/crypto/crypto_test_util.h"

using namespace commutil;
using namespace crypto_test;

namespace {

using HmacFunction = CommUtilRetCode (*)(const unsigned char*, int, const unsigned char*, size_t,
                                         unsigned char*, size_t*);

struct HmacVector {
    const char* name;
    HmacFunction hmac;
    Bytes key;
    const char* data;
    const char* expected;
};

// Must stay above the vector table: objects in one source file are initialised in order of
// definition, and the table's entries are built from this key.
const Bytes kKey20(20, 0x0b);

// RFC 4231 test cases 1 and 2, RFC 2202 test case 1 for SHA-1.
const HmacVector kHmacVectors[] = {
    {"sha1 case 1", CommUtil_hmac_sha1, kKey20, "Hi There",
     "b617318655057264e28bc0b6fb378c8ef146be00"},
    {"sha256 case 1", CommUtil_hmac_sha256, kKey20, "Hi There",
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    {"sha512 case 1", CommUtil_hmac_sha512, kKey20, "Hi There",
     "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
     "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
    {"sha256 case 2", CommUtil_hmac_sha256, FromText("Jefe"), "what do ya want for nothing?",
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {"sha512 case 2", CommUtil_hmac_sha512, FromText("Jefe"), "what do ya want for nothing?",
     "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
     "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
};

TEST(CommUtilHmac, KnownAnswers) {
    for (const HmacVector& v : kHmacVectors) {
        const Bytes data = FromText(v.data);
        // 64 bytes hold the largest MAC here, SHA-512. The comparison below prints only the
        // returned length, so a wrong size fails too: SHA-1 must give 20 bytes, or 40 hex digits.
        unsigned char mac[64] = {};
        size_t length = sizeof(mac);
        ASSERT_EQ(v.hmac(v.key.data(), static_cast<int>(v.key.size()), data.data(), data.size(),
                         mac, &length),
                  COMMUTIL_OK)
            << v.name;
        EXPECT_EQ(ToHex(mac, length), v.expected) << v.name;
    }
}

TEST(CommUtilHmac, LengthRules) {
    const Bytes data = FromText("data");
    size_t length = 0;
    EXPECT_EQ(CommUtil_hmac_sha512(kKey20.data(), 20, data.data(), data.size(), nullptr, &length),
              COMMUTIL_OK);
    EXPECT_EQ(length, 64u);
    unsigned char mac[32] = {};
    // One byte less than a SHA-1 MAC needs. The refused call leaves length at 19 and does not
    // report the required 20.
    length = 19;
    EXPECT_EQ(CommUtil_hmac_sha1(kKey20.data(), 20, data.data(), data.size(), mac, &length),
              COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 19u);
    length = sizeof(mac);
    EXPECT_EQ(CommUtil_hmac_sha256(kKey20.data(), 20, nullptr, 4, mac, &length),
              COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_hmac_sha256(kKey20.data(), 20, data.data(), 0, mac, &length),
              COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_hmac_sha256(kKey20.data(), 20, data.data(), 4, mac, nullptr),
              COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_hmac_sha256(nullptr, 20, data.data(), 4, mac, &length),
              COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_hmac_sha256(kKey20.data(), -1, data.data(), 4, mac, &length),
              COMMUTIL_ARGUMENTBAD);
    // A null key is accepted when its length is zero, which means an empty key; the same null
    // pointer with length 20 is refused above.
    EXPECT_EQ(CommUtil_hmac_sha256(nullptr, 0, data.data(), 4, mac, &length), COMMUTIL_OK);
    EXPECT_EQ(length, 32u);
}

// Three DES keys, zero IV, three blocks; the expected value is the DES-CBC
// pass with the first key, its last block decrypted with the second key and
// encrypted with the third.
TEST(CommUtilRetailMac, KnownAnswerAndRefusals) {
    const Bytes key = FromHex("0123456789abcdeffedcba987654321089abcdef01234567");
    const Bytes iv(8, 0);
    const Bytes in = FromHex("4e6f77206973207468652074696d6520666f7220616c6c20");
    unsigned char mac[8] = {};
    // On entry length has to cover the input, not just the 8-byte MAC: 24 is accepted here, while
    // 23 is refused further down.
    size_t length = in.size();
    ASSERT_EQ(CommUtil_2des_mac8(key.data(), iv.data(), in.data(), in.size(), mac, &length),
              COMMUTIL_OK);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(ToHex(mac, 8), "5ab5b1465e02a612");

    // The successful call left 8 in length, so it is set again. Twelve bytes are one and a half
    // DES blocks, and this is reported as a failed final step, not as a bad argument.
    length = in.size();
    EXPECT_EQ(CommUtil_2des_mac8(key.data(), iv.data(), in.data(), 12, mac, &length),
              COMMUTIL_CRYPTO_FINAL_FAIL);
    length = in.size() - 1;
    EXPECT_EQ(CommUtil_2des_mac8(key.data(), iv.data(), in.data(), in.size(), mac, &length),
              COMMUTIL_ARGUMENTBAD);
    length = in.size();
    // A null IV is refused; it does not stand for the zero IV used above.
    EXPECT_EQ(CommUtil_2des_mac8(key.data(), nullptr, in.data(), in.size(), mac, &length),
              COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_2des_mac8(key.data(), iv.data(), in.data(), 0, mac, &length),
              COMMUTIL_ARGUMENTBAD);
}

}  // namespace
