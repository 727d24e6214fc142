/*
 * Checks the RSA calls of a key object, and the reader that unpacks a key pair, against scripted
 * replies. Requests are rebuilt here from patterned data and compared with what was sent, so a
 * field that is misplaced, miscounted or left out shows up as a difference. Two layouts, for 1024
 * and 2048 bits, drive both the test that receives a key pair and the one that sends one. Output
 * records and buffers are often filled with 0xEE first, which makes writes beyond the reply, or
 * after a failure, visible.
 */
#include <cstring>

#include "COSAPI/skf/SKFRsaCommands.h"
#include "tests/keys/SKFRsaTestSupport.h"

namespace {

using namespace skftest;
using namespace skfrsa;

Bytes fieldOf(const unsigned char* field, size_t n) {
    return Bytes(field, field + n);
}

// A key pair as the key sends it: each of the eight numbers filled with its own byte
// (0x11 for the modulus, 0x12 for the exponent, ...), modulus and private exponent
// `n` bytes, the five others `h`.
Bytes keyPairReply(size_t n, size_t h) {
    // The order here is the order on the wire. For n = 128 and h = 64 the sum is 128 + 4 + 128 + 5
    // * 64 = 580 bytes.
    const size_t widths[] = {n, 4, n, h, h, h, h, h};
    Bytes reply;
    for (size_t i = 0; i < 8; ++i) {
        reply.insert(reply.end(), widths[i], static_cast<uint8_t>(0x11 + i));
    }
    return reply;
}

// What one key size implies: `n` is the modulus length in bytes, `h` half of it, `replyLength` the
// size of the key pair reply, and `le` the length bytes expected at the end of the request.
struct Layout {
    unsigned short bits;
    size_t n;
    size_t h;
    size_t replyLength;
    Bytes le;
};

// The length asked for is 9 * n + 4, more than the reply holds: 0x0484 is 1156 where 580 bytes
// come back, and 0x0904 is 2308 where 1156 do.
const Layout kLayouts[] = {
    {1024, 128, 64, 580, {0x04, 0x84}},
    {2048, 256, 128, 1156, {0x09, 0x04}},
};

TEST_F(SKFKeyTest, GenExtRSAKeyFillsTheStartOfEachFieldAndKeepsTheRest) {
    for (const Layout& l : kLayouts) {
        script().reset();
        const Bytes reply = keyPairReply(l.n, l.h);
        ASSERT_EQ(reply.size(), l.replyLength);
        script().push(KeyAnswer::reply(reply));
        _COSAPI_SKF_RSAPRIVATEKEYBLOB blob;
        // Any byte that the call does not write stays 0xEE, which the tail check in the loop below
        // relies on.
        std::memset(&blob, 0xEE, sizeof(blob));
        ASSERT_EQ(key.genExtRSAKey(device, &ctx, l.bits, &blob), cosret::OK) << l.bits;
        EXPECT_EQ(sent(),
                  std::vector<std::string>{hexOf(rsaCommand(0x52, 0, 0, be16(l.bits), l.le))});
        // The reply carries only the eight numbers, so the identifier and the bit length must be
        // set by the call itself.
        EXPECT_EQ(blob.algorithmId, 0x00010000u);
        EXPECT_EQ(blob.bitLength, l.bits);
        struct Field {
            const unsigned char* at;
            size_t width;
            size_t filled;
        };
        // Listed in wire order, so that field i must hold the byte 0x11 + i that keyPairReply gave
        // it.
        const Field fields[] = {
            {blob.modulus, 256, l.n},         {blob.publicExponent, 4, 4},
            {blob.privateExponent, 256, l.n}, {blob.prime1, 128, l.h},
            {blob.prime2, 128, l.h},          {blob.prime1Exponent, 128, l.h},
            {blob.prime2Exponent, 128, l.h},  {blob.coefficient, 128, l.h},
        };
        for (size_t i = 0; i < 8; ++i) {
            const Field& f = fields[i];
            EXPECT_EQ(fieldOf(f.at, f.filled), Bytes(f.filled, static_cast<uint8_t>(0x11 + i)))
                << l.bits << " field " << i;
            // At 1024 bits the last 128 bytes of the modulus field must still be 0xEE. At 2048
            // bits the numbers fill their fields and this compares two empty ranges.
            EXPECT_EQ(fieldOf(f.at + f.filled, f.width - f.filled), Bytes(f.width - f.filled, 0xEE))
                << l.bits << " field " << i;
        }
    }
}

TEST_F(SKFKeyTest, GenExtRSAKeyReadsOnlyWhatTheReplyHolds) {
    struct Case {
        size_t length;
        COSAPI_RET ret;
    };
    // 580 bytes make a 1024-bit pair; more are ignored.
    const Case cases[] = {{579, cosret::RECEIVE_DATA_INVALID},
                          {0, cosret::RECEIVE_DATA_INVALID},
                          {580, cosret::OK},
                          {1156, cosret::OK}};
    for (const Case& c : cases) {
        script().push(KeyAnswer::reply(counting(c.length, 1)));
        _COSAPI_SKF_RSAPRIVATEKEYBLOB blob;
        std::memset(&blob, 0xEE, sizeof(blob));
        EXPECT_EQ(key.genExtRSAKey(device, &ctx, 1024, &blob), c.ret) << c.length;
        if (c.ret != cosret::OK) {
            // A short reply is refused before the record is touched, so no half-filled key is left
            // behind.
            EXPECT_EQ(blob.bitLength, 0xEEEEEEEEu);
            EXPECT_EQ(blob.modulus[0], 0xEE);
        } else {
            // The coefficient starts at offset 128 + 4 + 128 + 4 * 64 = 516. The reply counts up
            // from 1, so its first byte is 517 modulo 256, which is 5. The 1156-byte reply must
            // give the same result, as the requested size decides the split, not the reply's
            // length.
            EXPECT_EQ(fieldOf(blob.coefficient, 64), counting(64, static_cast<uint8_t>(1 + 516)));
        }
    }
}

TEST_F(SKFKeyTest, RSAKeySizesTheRecordCannotHoldAreRefusedUnsent) {
    _COSAPI_SKF_RSAPRIVATEKEYBLOB blob{};
    const Bytes input(16, 0x42);
    unsigned long length = 512;
    Bytes out(length);
    // 2049 is the first size above the 2048 bits that the 256-byte fields can hold; 0 is refused
    // as well.
    for (unsigned short bits : {0, 2049, 4096, 0xFFFF}) {
        EXPECT_EQ(key.genExtRSAKey(device, &ctx, bits, &blob), cosret::ARGUMENTBAD) << bits;
    }
    EXPECT_EQ(key.genExtRSAKey(device, &ctx, 1024, nullptr), cosret::ARGUMENTBAD);
    for (uint32_t bits : {2049u, 4096u, 0xFFFFFFFFu}) {
        // Here the size comes from the caller's record instead of an argument, so it has to be
        // checked before it is used to read the fields.
        blob.bitLength = bits;
        EXPECT_EQ(key.extRSAPriKeyOperation(device, &ctx, &blob, input.data(), input.size(),
                                            out.data(), &length),
                  cosret::ARGUMENTBAD)
            << bits;
    }
    EXPECT_EQ(script().requestCount(), 0u);
    EXPECT_EQ(length, 512u);
}

// The reader itself keeps to the record, whatever size it is given.
TEST(SKFRsaReplies, KeyPairReaderRefusesSizesBeyondTheRecord) {
    // 4612 bytes are more than a 4096-bit pair needs (512 + 4 + 512 + 5 * 256 = 2308), so the
    // refusals cannot be put down to a short reply.
    const Bytes reply(9 * 512 + 4, 0x31);
    _COSAPI_SKF_RSAPRIVATEKEYBLOB blob;
    std::memset(&blob, 0xEE, sizeof(blob));
    for (unsigned int bits : {2049u, 4096u}) {
        EXPECT_EQ(skf::readRsaKeyPair(reply, bits, &blob), cosret::ARGUMENTBAD);
    }
    EXPECT_EQ(blob.bitLength, 0xEEEEEEEEu);
    EXPECT_EQ(blob.coefficient[127], 0xEE);
    EXPECT_EQ(skf::readRsaKeyPair(reply, 2048, &blob), cosret::OK);
    // Index 127 is the last byte of the coefficient field, so a 2048-bit pair fills the record to
    // its end.
    EXPECT_EQ(blob.coefficient[127], 0x31);
}

// Each field full of its own byte, the identifier a pattern that must not go out.
_COSAPI_SKF_RSAPRIVATEKEYBLOB patternedKey(uint32_t bits) {
    _COSAPI_SKF_RSAPRIVATEKEYBLOB blob;
    blob.algorithmId = 0xA5C3E1F7;
    blob.bitLength = bits;
    std::memset(blob.modulus, 0x21, sizeof(blob.modulus));
    // The literal contains zero bytes, so it is copied by an explicit count; a string copy would
    // stop at the first one.
    std::memcpy(blob.publicExponent, "\x00\x01\x00\x01", 4);
    std::memset(blob.privateExponent, 0x23, sizeof(blob.privateExponent));
    std::memset(blob.prime1, 0x24, sizeof(blob.prime1));
    std::memset(blob.prime2, 0x25, sizeof(blob.prime2));
    std::memset(blob.prime1Exponent, 0x26, sizeof(blob.prime1Exponent));
    std::memset(blob.prime2Exponent, 0x27, sizeof(blob.prime2Exponent));
    std::memset(blob.coefficient, 0x28, sizeof(blob.coefficient));
    return blob;
}

TEST_F(SKFKeyTest, ExtRSAPriKeyOperationSendsTheKeyImageThenTheInput) {
    // Four bytes more than the matching key pair reply, because the image starts with the bit
    // length: 4 + 580 = 584 and 4 + 1156 = 1160.
    const size_t imageLengths[] = {584, 1160};
    for (size_t i = 0; i < 2; ++i) {
        const Layout& l = kLayouts[i];
        script().reset();
        script().push(KeyAnswer::reply(counting(l.n, 0x60)));
        const _COSAPI_SKF_RSAPRIVATEKEYBLOB blob = patternedKey(l.bits);
        const Bytes input = counting(l.n, 0x90);
        Bytes out(l.n);
        unsigned long length = out.size();
        // The call gets a copy, so that the comparison at the end can prove it left the caller's
        // key unchanged.
        _COSAPI_SKF_RSAPRIVATEKEYBLOB copy = blob;
        ASSERT_EQ(key.extRSAPriKeyOperation(device, &ctx, &copy, input.data(), input.size(),
                                            out.data(), &length),
                  cosret::OK);
        EXPECT_EQ(out, counting(l.n, 0x60));
        EXPECT_EQ(length, l.n);
        // The image takes only the used start of each field, n or h bytes, and leaves out
        // algorithmId. The identifier's pattern would show up in the comparison if it were sent.
        const Bytes image = concat({be32(l.bits),
                                    Bytes(l.n, 0x21),
                                    {0x00, 0x01, 0x00, 0x01},
                                    Bytes(l.n, 0x23),
                                    Bytes(l.h, 0x24),
                                    Bytes(l.h, 0x25),
                                    Bytes(l.h, 0x26),
                                    Bytes(l.h, 0x27),
                                    Bytes(l.h, 0x28)});
        ASSERT_EQ(image.size(), imageLengths[i]);
        // The input follows with its own four-byte count. At 1024 bits the data is 584 + 4 + 128 =
        // 716 bytes.
        const Bytes data = concat({image, be32(input.size()), input});
        EXPECT_EQ(data.size(), imageLengths[i] + 4 + input.size());
        EXPECT_EQ(sent(), std::vector<std::string>{hexOf(rsaCommand(0x62, 0, 0, data))});
        EXPECT_EQ(std::memcmp(&copy, &blob, sizeof(blob)), 0);
    }
}

TEST_F(SKFKeyTest, GenRSAKeyPairSizeQueryGeneratesOnTheKey) {
    script().setDefault(KeyAnswer::reply(counting(132, 1)));
    unsigned long length = 0;
    for (int i = 0; i < 2; ++i) {
        // A null buffer is no dry run: the command goes out in full, and the length is learned
        // from the reply. Asking for the size and then fetching the key therefore runs the command
        // twice.
        EXPECT_EQ(key.genRSAKeyPair(device, &ctx, kApp, kCon, 1024, nullptr, &length), cosret::OK);
        EXPECT_EQ(length, 132u);
    }
    const std::string command =
        hexOf(rsaCommand(0x54, 0, 0, concat({kHandles, {0x04, 0x00}}), {0x00, 0x00}));
    EXPECT_EQ(sent(), (std::vector<std::string>{command, command}));
    // One byte less than the reply. The command has already run by the time the buffer proves too
    // small, yet neither the length nor the buffer is changed.
    Bytes out(131, 0xEE);
    length = out.size();
    EXPECT_EQ(key.genRSAKeyPair(device, &ctx, kApp, kCon, 1024, out.data(), &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 131u);
    EXPECT_EQ(out, Bytes(131, 0xEE));
    out.resize(200);
    length = out.size();
    // The 132-byte reply is accepted for 2048 bits too, so its length is not checked against the
    // requested size.
    EXPECT_EQ(key.genRSAKeyPair(device, &ctx, kApp, kCon, 2048, out.data(), &length), cosret::OK);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 132), counting(132, 1));
    // Two size queries, the call with the short buffer and this one; the two refusals below must
    // add nothing.
    EXPECT_EQ(script().requestCount(), 4u);
    EXPECT_EQ(key.genRSAKeyPair(device, &ctx, kApp, kCon, 0, out.data(), &length),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.genRSAKeyPair(device, &ctx, kApp, kCon, 1024, out.data(), nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 4u);
}

TEST_F(SKFKeyTest, ImportRSAKeyPairSendsBothCountedPartsWithoutLe) {
    const Bytes wrapped = counting(128, 0x10);
    const Bytes pair = counting(40, 0xA0);
    script().push({KeyAnswer::reply(), KeyAnswer::status(0x6A80)});
    // The loop takes the two scripted answers in turn: the first succeeds, the second must return
    // whatever the parser makes of status 0x6A80.
    for (COSAPI_RET expected : {cosret::OK, RecvParser_SKF::receiveData2COSRet(0x6A80)}) {
        EXPECT_EQ(key.importRSAKeyPair(device, &ctx, kApp, kCon, 0x401, wrapped.data(),
                                       wrapped.size(), 1024, pair.data(), pair.size()),
                  expected);
    }
    // Both variable parts are preceded by a four-byte count, 128 and 40. The bit length stands
    // between the first part and the second part's count.
    const Bytes data =
        concat({kHandles, be32(0x401), be32(128), wrapped, be32(1024), be32(40), pair});
    EXPECT_EQ(sent().at(0), hexOf(rsaCommand(0x56, 0, 0, data)));
    EXPECT_FALSE(script().requests().at(0).apdu.empty());
}

TEST_F(SKFKeyTest, ImportRSAKeyPairRefusalsSendNothing) {
    const Bytes b(16, 1);
    struct Case {
        const unsigned char* wrapped;
        unsigned int wrappedLength;
        unsigned int bits;
        const unsigned char* pair;
        unsigned int pairLength;
    };
    // Each row breaks one argument and keeps the others valid: zero bits, an empty pair, an empty
    // wrapped part, then a null pointer for each part.
    const Case cases[] = {
        {b.data(), 16, 0, b.data(), 16},   {b.data(), 16, 1024, b.data(), 0},
        {b.data(), 0, 1024, b.data(), 16}, {nullptr, 16, 1024, b.data(), 16},
        {b.data(), 16, 1024, nullptr, 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key.importRSAKeyPair(device, &ctx, kApp, kCon, 0x401, c.wrapped, c.wrappedLength,
                                       c.bits, c.pair, c.pairLength),
                  cosret::ARGUMENTBAD);
    }
    EXPECT_EQ(script().requestCount(), 0u);
}

TEST_F(SKFKeyTest, RSASignDataTakesP1FromTheModeAndP2FromTheHash) {
    struct Case {
        unsigned char mode;
        unsigned int hash;
        uint8_t p1;
        uint8_t p2;
    };
    // Mode 0 gives P1 1, while 1 and 0x80 both give 2. The hash is mapped, not copied: 4 becomes
    // P2 3, and 3 itself is refused below.
    const Case cases[] = {{0, 1, 0x01, 0x01}, {1, 2, 0x02, 0x02}, {0x80, 4, 0x02, 0x03}};
    const Bytes data = counting(20, 0x40);
    script().setDefault(KeyAnswer::reply(counting(128, 1)));
    for (const Case& c : cases) {
        script().reset();
        script().setDefault(KeyAnswer::reply(counting(128, 1)));
        Bytes sig(128);
        unsigned long length = sig.size();
        ASSERT_EQ(key.RSASignData(device, &ctx, kApp, kCon, c.mode, c.hash, data.data(),
                                  data.size(), sig.data(), &length),
                  cosret::OK);
        EXPECT_EQ(sig, counting(128, 1));
        EXPECT_EQ(sent(), std::vector<std::string>{
                              hexOf(rsaCommand(0x58, c.p1, c.p2, concat({kHandles, data})))});
    }
    unsigned long length = 0;
    // 0x401 is refused here although importRSAKeyPair accepts the same value for its own algorithm
    // argument.
    for (unsigned int hash : {0u, 3u, 5u, 0x401u}) {
        EXPECT_EQ(key.RSASignData(device, &ctx, kApp, kCon, 0, hash, data.data(), data.size(),
                                  nullptr, &length),
                  cosret::ARGUMENTBAD)
            << hash;
    }
    EXPECT_EQ(key.RSASignData(device, &ctx, kApp, kCon, 0, 1, nullptr, 0, nullptr, &length),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.RSASignData(device, &ctx, kApp, kCon, 0, 1, data.data(), 0, nullptr, nullptr),
              cosret::ARGUMENTBAD);
    // The loop resets the script each round, so the one request counted is from its last case and
    // the refusals sent nothing.
    EXPECT_EQ(script().requestCount(), 1u);
    // Empty data goes out as such.
    EXPECT_EQ(key.RSASignData(device, &ctx, kApp, kCon, 0, 1, data.data(), 0, nullptr, &length),
              cosret::OK);
    EXPECT_EQ(length, 128u);
    EXPECT_EQ(sent().back(), hexOf(rsaCommand(0x58, 1, 1, kHandles)));
}

TEST_F(SKFKeyTest, RSAVerifyWantsASignatureOfTheModulusLength) {
    // 256 bytes for a 2048-bit modulus and 4 for the exponent.
    const Bytes publicKey = counting(260, 0x80);
    const Bytes data = counting(32, 1);
    const Bytes sig = counting(256, 0x20);
    // 2048 / 8 = 256, so a signature of 255 bytes is one short and is refused without asking the
    // key.
    EXPECT_EQ(key.RSAVerify(device, &ctx, 0, 1, 2048, publicKey.data(), publicKey.size(),
                            data.data(), data.size(), sig.data(), 255),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.RSAVerify(device, &ctx, 0, 3, 2048, publicKey.data(), publicKey.size(),
                            data.data(), data.size(), sig.data(), 256),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.RSAVerify(device, &ctx, 0, 1, 2048, nullptr, 0, data.data(), data.size(),
                            sig.data(), 256),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.RSAVerify(device, &ctx, 0, 1, 2048, publicKey.data(), publicKey.size(), nullptr,
                            0, sig.data(), 256),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.RSAVerify(device, &ctx, 0, 1, 2048, publicKey.data(), publicKey.size(),
                            data.data(), data.size(), nullptr, 256),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 0u);

    script().push({KeyAnswer::reply(), KeyAnswer::status(0x6A88)});
    for (COSAPI_RET expected : {cosret::OK, RecvParser_SKF::receiveData2COSRet(0x6A88)}) {
        // Mode 7 gives P1 2, as 1 and 0x80 do for signing, and hash 4 again gives P2 3.
        EXPECT_EQ(key.RSAVerify(device, &ctx, 7, 4, 2048, publicKey.data(), publicKey.size(),
                                data.data(), data.size(), sig.data(), sig.size()),
                  expected);
    }
    // No application or container handles are sent, since the public key travels in the request.
    // The data has a four-byte count, but the signature's takes only two: 0x01 0x00 is 256.
    const Bytes request = concat({be32(2048), publicKey, be32(32), data, {0x01, 0x00}, sig});
    EXPECT_EQ(sent().at(0), hexOf(rsaCommand(0x5E, 0x02, 0x03, request)));
}

}  // namespace
