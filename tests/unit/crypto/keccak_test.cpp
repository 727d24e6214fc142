/*
 * Checks a Keccak-256 digest through two routes: the incremental init, update and finalize calls,
 * wrapped by a helper that feeds a message in fixed-size pieces, and the one-shot CommUtil_sha3.
 * Known digests pin both routes, then a longer patterned message shows that they agree however the
 * input is cut. The last test covers the one-shot call's length argument, which carries the
 * capacity in and the digest size out.
 */
#include <gtest/gtest.h>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/DeviceIo/CommUtility/sha3.h"
#include "tests/unit/crypto/crypto_test_util.h"

using namespace commutil;
using namespace crypto_test;

namespace {

std::string StreamedKeccak256(const Bytes& message, size_t pieceLength) {
    KeccakState state;
    sha3_Init256(&state);
    // An empty message skips the loop, so its digest comes from a freshly initialised state.
    // std::min shortens the last piece: 300 bytes in pieces of 136 go in as 136, 136 and 28.
    // pieceLength must be above zero, or offset would not advance.
    for (size_t offset = 0; offset < message.size(); offset += pieceLength) {
        sha3_Update(&state, message.data() + offset,
                    std::min(pieceLength, message.size() - offset));
    }
    return ToHex(sha3_Finalize(&state), 32);
}

struct KeccakVector {
    const char* message;
    const char* expected;
};

// Keccak-256 (original padding) values; SHA3-256("abc") would be 3a985da7...
const KeccakVector kKeccakVectors[] = {
    {"", "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470"},
    {"abc", "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45"},
};

TEST(CommUtilKeccak, KnownAnswers) {
    for (const KeccakVector& v : kKeccakVectors) {
        EXPECT_EQ(StreamedKeccak256(FromText(v.message), 1), v.expected) << v.message;
    }
    // Only "abc" goes through the one-shot call, because that call refuses a zero-length message.
    const Bytes abc = FromText("abc");
    unsigned char digest[32] = {};
    size_t length = sizeof(digest);
    ASSERT_EQ(CommUtil_sha3(abc.data(), abc.size(), digest, &length), COMMUTIL_OK);
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(ToHex(digest, 32), kKeccakVectors[1].expected);
}

TEST(CommUtilKeccak, PiecesAndWholeAgreeAcrossBlocks) {
    // 300 bytes span three 136-byte rate blocks; odd piece sizes cross word edges.
    Bytes message(300);
    for (size_t i = 0; i < message.size(); ++i) {
        message[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    unsigned char digest[32] = {};
    size_t length = sizeof(digest);
    ASSERT_EQ(CommUtil_sha3(message.data(), message.size(), digest, &length), COMMUTIL_OK);
    for (size_t piece : {1u, 3u, 8u, 13u, 136u, 299u}) {
        EXPECT_EQ(StreamedKeccak256(message, piece), ToHex(digest, 32)) << piece;
    }
}

TEST(CommUtilKeccak, LengthRules) {
    const Bytes abc = FromText("abc");
    size_t length = 0;
    EXPECT_EQ(CommUtil_sha3(abc.data(), 3, nullptr, &length), COMMUTIL_OK);
    EXPECT_EQ(length, 32u);
    unsigned char digest[32] = {};
    length = 31;
    EXPECT_EQ(CommUtil_sha3(abc.data(), 3, digest, &length), COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 31u);
    // length still holds 31 here, so the empty message is reported ahead of the short buffer.
    EXPECT_EQ(CommUtil_sha3(abc.data(), 0, digest, &length), COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_sha3(nullptr, 3, digest, &length), COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_sha3(abc.data(), 3, digest, nullptr), COMMUTIL_ARGUMENTBAD);
}

}  // namespace
