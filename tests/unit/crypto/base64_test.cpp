/*
 * Runs the Base64 encoder and decoder of CommUtil_Crypto.h through known vectors, size queries,
 * line-wrapped text and refused input. One length variable passes through successive calls as both
 * capacity and result, so the order of the calls in a test matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "tests/unit/crypto/crypto_test_util.h"

using namespace commutil;
using namespace crypto_test;

namespace {

struct Base64Vector {
    const char* bytes;
    const char* text;
};

// RFC 4648 section 10 (the empty string is refused as input, see below).
const Base64Vector kBase64Vectors[] = {
    {"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};

TEST(CommUtilBase64, Rfc4648VectorsBothWays) {
    for (const Base64Vector& v : kBase64Vectors) {
        const Bytes bytes = FromText(v.bytes);
        char text[16] = {};
        size_t textLength = sizeof(text);
        ASSERT_EQ(CommUtil_EncodeBase64(bytes.data(), bytes.size(), text, &textLength),
                  COMMUTIL_OK);
        EXPECT_STREQ(text, v.text);
        // The reported length counts the terminating NUL, so "Zg==" gives 5, not 4.
        EXPECT_EQ(textLength, std::strlen(v.text) + 1);

        unsigned char back[16] = {};
        size_t length = sizeof(back);
        ASSERT_EQ(CommUtil_DecodeBase64(v.text, std::strlen(v.text), back, &length), COMMUTIL_OK);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back), length), v.bytes);
    }
}

TEST(CommUtilBase64, EncodingIsOneLineWithTheNulCounted) {
    const Bytes bytes(49, 0xA5);
    size_t textLength = 0;
    // A null output only asks for the size. 49 bytes make 17 groups of three, the last one padded,
    // so 68 characters plus the NUL give 69.
    ASSERT_EQ(CommUtil_EncodeBase64(bytes.data(), bytes.size(), nullptr, &textLength), COMMUTIL_OK);
    EXPECT_EQ(textLength, 69u);
    std::string text(textLength, 'x');
    // Room for the characters but not for the NUL. The refused call must write 69 back, because
    // the next call offers the same variable as its capacity.
    textLength = 68;
    EXPECT_EQ(CommUtil_EncodeBase64(bytes.data(), bytes.size(), text.data(), &textLength),
              COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(textLength, 69u);
    ASSERT_EQ(CommUtil_EncodeBase64(bytes.data(), bytes.size(), text.data(), &textLength),
              COMMUTIL_OK);
    EXPECT_EQ(std::strlen(text.c_str()), 68u);
    EXPECT_EQ(text.find('\n'), std::string::npos);

    // Line feeds of the 64-character format are skipped; the NUL may be counted.
    std::string wrapped = text.substr(0, 64) + "\n" + text.substr(64, 4) + "\n";
    Bytes back(64);
    size_t length = back.size();
    // The length passed is 71: 68 characters, two line feeds and the string's own NUL.
    ASSERT_EQ(CommUtil_DecodeBase64(wrapped.c_str(), wrapped.size() + 1, back.data(), &length),
              COMMUTIL_OK);
    // Cut to the 49 decoded bytes; the unused tail of the 64 would make the comparison fail.
    back.resize(length);
    EXPECT_EQ(back, bytes);
}

TEST(CommUtilBase64, DecodingRefusals) {
    unsigned char bytes[8] = {};
    size_t length = sizeof(bytes);
    // Six characters are no whole number of groups of four. The next input has eight, so there
    // only the '*' can be the reason for the refusal.
    EXPECT_EQ(CommUtil_DecodeBase64("Zm9vYm", 6, bytes, &length), COMMUTIL_CRYPTO_FAIL);
    EXPECT_EQ(CommUtil_DecodeBase64("Zm9v*mFy", 8, bytes, &length), COMMUTIL_CRYPTO_FAIL);
    EXPECT_EQ(CommUtil_DecodeBase64("Zm9vYmFy", 0, bytes, &length), COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_DecodeBase64(nullptr, 8, bytes, &length), COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_DecodeBase64("Zm9vYmFy", 8, bytes, nullptr), COMMUTIL_ARGUMENTBAD);
    // Eight characters without padding decode to 6 bytes, so 5 is one short, and the needed size
    // is written back.
    length = 5;
    EXPECT_EQ(CommUtil_DecodeBase64("Zm9vYmFy", 8, bytes, &length), COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(CommUtil_DecodeBase64("Zm9vYmFy", 8, nullptr, &length), COMMUTIL_OK);
    EXPECT_EQ(length, 6u);
    const unsigned char one = 1;
    // Empty input is refused even when only the size is asked for.
    EXPECT_EQ(CommUtil_EncodeBase64(&one, 0, nullptr, &length), COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_EncodeBase64(nullptr, 1, nullptr, &length), COMMUTIL_ARGUMENTBAD);
}

}  // namespace
