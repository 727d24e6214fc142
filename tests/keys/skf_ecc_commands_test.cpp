/*
 * Checks key pair generation and import, signing, verification and public key export, command
 * bytes and reply handling alike, against a scripted key. Expected commands are put together by
 * eccCommand and compared as hex. Replies are cut short or lengthened to find out which sizes are
 * accepted and what the caller's variables hold after a failure. Outputs are filled with marker
 * values such as 0xEE, 7 or 9 beforehand, so an untouched variable can be told from a written one.
 * Bit lengths can be handed out even when the call fails later, while buffers and their lengths
 * are not.
 */
#include "tests/keys/SKFTestSupport.h"

namespace {

using namespace skftest;

// A command of class 0x80 with P2 0: header, the zero byte, Lc, data, then any Le bytes.
Bytes eccCommand(uint8_t ins, uint8_t p1, const Bytes& data, const Bytes& le) {
    return concat({{0x80, ins, p1, 0x00, 0x00},
                   {static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())},
                   data,
                   le});
}

// An Le of two zero bytes, for commands that expect data back without naming a size.
const Bytes kLe0{0x00, 0x00};

TEST_F(SKFKeyTest, GenECCKeyPairTakesExactlyOnePoint) {
    struct Case {
        unsigned int bits;
        size_t reply;
        COSAPI_RET ret;
    };
    // The point must be 64 bytes exactly, so one byte less and one byte more both fail. 258 bits
    // still takes 64 bytes; coordinates rounded up to 33 bytes would need 66.
    const Case cases[] = {
        {256, 64, cosret::OK},
        {256, 63, cosret::RECEIVE_DATA_INVALID},
        {256, 65, cosret::RECEIVE_DATA_INVALID},
        {258, 64, cosret::OK},
    };
    for (const Case& c : cases) {
        // Needed for at(0) further down: without the reset it would still show the first case's
        // command, with the wrong bit length for 258.
        script().reset();
        script().push(KeyAnswer::reply(counting(c.reply, 1)));
        Bytes out(80, 0xEE);
        unsigned long length = out.size();
        EXPECT_EQ(key.genECCKeyPair(device, &ctx, kApp, kCon, c.bits, out.data(), &length), c.ret)
            << c.bits << " " << c.reply;
        EXPECT_EQ(hexOf(apdus().at(0)),
                  hexOf(eccCommand(0x70, 0, concat({kHandles, be32(c.bits)}), kLe0)));
        if (c.ret == cosret::OK) {
            EXPECT_EQ(length, 64u);
            EXPECT_EQ(Bytes(out.begin(), out.begin() + 64), counting(64, 1));
        } else {
            // On failure the capacity passed in comes back unchanged and nothing is copied.
            EXPECT_EQ(length, 80u);
            EXPECT_EQ(out[0], 0xEE);
        }
    }
}

TEST_F(SKFKeyTest, GenECCKeyPairSizeQueryAndShortBuffer) {
    script().setDefault(KeyAnswer::reply(counting(64, 1)));
    unsigned long length = 0;
    // A null buffer asks for the size alone, but the command still runs on the key.
    EXPECT_EQ(key.genECCKeyPair(device, &ctx, kApp, kCon, 256, nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 64u);
    Bytes out(63, 0xEE);
    length = 63;
    EXPECT_EQ(key.genECCKeyPair(device, &ctx, kApp, kCon, 256, out.data(), &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 63u);
    EXPECT_EQ(out, Bytes(63, 0xEE));
    // Both the size query and the call with the short buffer reached the key. The null length
    // pointer is caught before sending, so the count stays at 2.
    EXPECT_EQ(apdus().size(), 2u);
    EXPECT_EQ(key.genECCKeyPair(device, &ctx, kApp, kCon, 256, out.data(), nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(apdus().size(), 2u);
}

TEST_F(SKFKeyTest, ImportECCKeyPairCutsTheCipherBlob) {
    script().push(KeyAnswer::reply());
    // 112 bytes are 64 for the point, 32 for the hash and 16 of cipher text. The caller's blob
    // holds no length for the text; it follows from 112 - 96.
    const Bytes blob = counting(112, 1);
    const Bytes publicKey = counting(64, 0x80);
    const Bytes privateKey = counting(16, 0xC0);
    ASSERT_EQ(key.importECCKeyPair(device, &ctx, kApp, kCon, 1, 0x401, 256, blob.data(),
                                   blob.size(), 256, publicKey.data(), publicKey.size(),
                                   privateKey.data(), privateKey.size()),
              cosret::OK);
    // The cipher text length 16 is slipped in between the two parts of the blob. The public key is
    // preceded by its length in bits, 256, but the private key by its length in bytes, 16. No Le
    // follows.
    const Bytes data =
        concat({kHandles, be32(1), be32(0x401), be32(256), Bytes(blob.begin(), blob.begin() + 96),
                be32(16), Bytes(blob.begin() + 96, blob.end()), be32(256), publicKey, be32(16),
                privateKey});
    EXPECT_EQ(hexOf(apdus().at(0)), hexOf(eccCommand(0x72, 0, data, {})));
}

TEST_F(SKFKeyTest, ImportECCKeyPairRefusesBadArgumentsUnsent) {
    const Bytes blob = counting(96, 1);
    const Bytes k = counting(64, 0x80);
    // One byte short of X‖Y and HASH.
    EXPECT_EQ(key.importECCKeyPair(device, &ctx, kApp, kCon, 1, 0x401, 256, blob.data(), 95, 256,
                                   k.data(), k.size(), k.data(), k.size()),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.importECCKeyPair(device, &ctx, kApp, kCon, 1, 0x401, 256, nullptr, 96, 256,
                                   k.data(), k.size(), k.data(), k.size()),
              cosret::ARGUMENTBAD);
    // For the keys it is the null pointer that is refused here; the last call of this test passes
    // length 0 with valid pointers and succeeds.
    EXPECT_EQ(key.importECCKeyPair(device, &ctx, kApp, kCon, 1, 0x401, 256, blob.data(), 96, 256,
                                   nullptr, 0, k.data(), k.size()),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.importECCKeyPair(device, &ctx, kApp, kCon, 1, 0x401, 256, blob.data(), 96, 256,
                                   k.data(), k.size(), nullptr, 0),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 0u);
    // Exactly X‖Y and HASH: an empty cipher text.
    script().push(KeyAnswer::reply());
    EXPECT_EQ(key.importECCKeyPair(device, &ctx, kApp, kCon, 1, 0x401, 256, blob.data(), 96, 256,
                                   k.data(), 0, k.data(), 0),
              cosret::OK);
}

TEST_F(SKFKeyTest, EccSignDataPutsTheIdOnlyForSignType1) {
    const Bytes id = bytesOf("1234567812345678");
    const Bytes data = counting(32, 0x40);
    // One default answer serves all three calls: the bit length in 4 bytes, then a 64-byte
    // signature.
    script().setDefault(KeyAnswer::reply(concat({be32(256), counting(64, 1)})));
    for (unsigned char type : {1, 2}) {
        unsigned int bits = 0;
        Bytes sig(64);
        unsigned long length = sig.size();
        ASSERT_EQ(key.eccSignData(device, &ctx, kApp, kCon, type, id.data(), id.size(), data.data(),
                                  data.size(), &bits, sig.data(), &length),
                  cosret::OK);
        EXPECT_EQ(bits, 256u);
        EXPECT_EQ(sig, counting(64, 1));
    }
    // The sign type travels as P1. Type 1 puts the ID length and the ID before the data, while
    // type 2 sends the data directly after the handles.
    EXPECT_EQ(hexOf(apdus().at(0)),
              hexOf(eccCommand(0x74, 1, concat({kHandles, be32(16), id, data}), kLe0)));
    EXPECT_EQ(hexOf(apdus().at(1)), hexOf(eccCommand(0x74, 2, concat({kHandles, data}), kLe0)));
    // Sign type 2 looks at no ID.
    unsigned int bits = 0;
    // Length 0 with a null buffer is a size query. The ID length 99 has no buffer behind it, so
    // reading the ID would fail.
    unsigned long length = 0;
    EXPECT_EQ(key.eccSignData(device, &ctx, kApp, kCon, 2, nullptr, 99, data.data(), data.size(),
                              &bits, nullptr, &length),
              cosret::OK);
    EXPECT_EQ(length, 64u);
}

TEST_F(SKFKeyTest, EccSignDataRefusals) {
    const Bytes data = counting(32, 0x40);
    unsigned int bits = 0;
    unsigned long length = 64;
    Bytes sig(64);
    const unsigned char* d = data.data();
    EXPECT_EQ(key.eccSignData(device, &ctx, kApp, kCon, 3, d, 1, d, 1, &bits, sig.data(), &length),
              cosret::ARGUMENTBAD);
    // Type 1 needs an ID, so the null pointer that type 2 accepts is refused here.
    EXPECT_EQ(
        key.eccSignData(device, &ctx, kApp, kCon, 1, nullptr, 0, d, 1, &bits, sig.data(), &length),
        cosret::ARGUMENTBAD);
    EXPECT_EQ(
        key.eccSignData(device, &ctx, kApp, kCon, 2, d, 1, nullptr, 0, &bits, sig.data(), &length),
        cosret::ARGUMENTBAD);
    EXPECT_EQ(
        key.eccSignData(device, &ctx, kApp, kCon, 2, d, 1, d, 1, nullptr, sig.data(), &length),
        cosret::ARGUMENTBAD);
    EXPECT_EQ(key.eccSignData(device, &ctx, kApp, kCon, 2, d, 1, d, 1, &bits, sig.data(), nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 0u);
}

TEST_F(SKFKeyTest, EccSignDataReplyLengths) {
    struct Case {
        Bytes reply;
        COSAPI_RET ret;
        unsigned int bits;
    };
    // 74 bytes are enough and the last 10 are dropped, but 63 are too few. Three bytes cannot hold
    // the bit length, so it keeps its 7. With 0xFFFFFFFF, a size worked out as (bits + 7) / 8 in
    // 32 bits would wrap to 0 and let a reply without a signature pass.
    const Case cases[] = {
        {concat({be32(256), counting(74, 1)}), cosret::OK, 256},
        {concat({be32(256), counting(63, 1)}), cosret::RECEIVE_DATA_INVALID, 256},
        {{0x00, 0x00, 0x01}, cosret::RECEIVE_DATA_INVALID, 7},
        {be32(0xFFFFFFFF), cosret::RECEIVE_DATA_INVALID, 0xFFFFFFFF},
    };
    const Bytes data{1};
    for (const Case& c : cases) {
        script().push(KeyAnswer::reply(c.reply));
        unsigned int bits = 7;
        Bytes sig(80, 0xEE);
        unsigned long length = sig.size();
        EXPECT_EQ(key.eccSignData(device, &ctx, kApp, kCon, 2, nullptr, 0, data.data(), 1, &bits,
                                  sig.data(), &length),
                  c.ret)
            << c.reply.size();
        // The bit length is written as soon as it has been read, before the signature is checked,
        // so a failed call can still change it.
        EXPECT_EQ(bits, c.bits) << c.reply.size();
        EXPECT_EQ(length, c.ret == cosret::OK ? 64u : 80u);
        EXPECT_EQ(sig[0], c.ret == cosret::OK ? 1 : 0xEE);
    }
}

TEST_F(SKFKeyTest, EccSignDataShortBufferStillHandsOutTheBitLength) {
    script().push(KeyAnswer::reply(concat({be32(256), counting(64, 1)})));
    const Bytes data{1};
    unsigned int bits = 0;
    Bytes sig(10);
    unsigned long length = 10;
    EXPECT_EQ(key.eccSignData(device, &ctx, kApp, kCon, 2, nullptr, 0, data.data(), 1, &bits,
                              sig.data(), &length),
              cosret::BUFFER_TOO_SMALL);
    // The caller learns the key size from the refused call, while the length keeps the capacity of
    // 10 and does not tell the size needed.
    EXPECT_EQ(bits, 256u);
    EXPECT_EQ(length, 10u);
}

TEST_F(SKFKeyTest, EccVerifySendsWithoutLeAndTakesTheStatusWord) {
    const Bytes publicKey = counting(64, 0x80);
    const Bytes data = counting(5, 1);
    const Bytes sig = counting(64, 0x20);
    script().push(KeyAnswer::reply());
    script().push(KeyAnswer::status(0x6A80));
    // The two answers are used up in order: the same call succeeds first and then gets the status
    // word, so only the key's verdict makes the difference.
    for (COSAPI_RET expected : {cosret::OK, RecvParser_SKF::receiveData2COSRet(0x6A80)}) {
        EXPECT_EQ(key.eccVerify(device, &ctx, 256, publicKey.data(), publicKey.size(), data.data(),
                                data.size(), sig.data(), sig.size()),
                  expected);
    }
    EXPECT_NE(RecvParser_SKF::receiveData2COSRet(0x6A80), cosret::OK);
    // The data are preceded by their length, 5, but the signature has none and simply runs to the
    // end of the command.
    EXPECT_EQ(hexOf(apdus().at(0)),
              hexOf(eccCommand(0x76, 0, concat({be32(256), publicKey, be32(5), data, sig}), {})));
    const unsigned char* p = publicKey.data();
    EXPECT_EQ(key.eccVerify(device, &ctx, 256, p, 1, p, 1, nullptr, 0), cosret::ARGUMENTBAD);
    EXPECT_EQ(key.eccVerify(device, &ctx, 256, p, 1, nullptr, 0, p, 1), cosret::ARGUMENTBAD);
    EXPECT_EQ(key.eccVerify(device, &ctx, 256, nullptr, 0, p, 1, p, 1), cosret::ARGUMENTBAD);
    EXPECT_EQ(apdus().size(), 2u);
}

TEST_F(SKFKeyTest, ExportPublicKeyTellsTheKindByLength) {
    struct Case {
        unsigned int bits;
        size_t keyBytes;
        COSAPI_RET ret;
        unsigned char kind;
    };
    // 64 bytes at 256 bits give kind 1. 1024 bits are 128 bytes, and with 4 more the 132 that give
    // kind 0. Any other size in this table fails and leaves the kind at its marker 9.
    const Case cases[] = {
        {256, 64, cosret::OK, 1},
        {1024, 132, cosret::OK, 0},
        {256, 66, cosret::RECEIVE_DATA_INVALID, 9},
        {1024, 128, cosret::RECEIVE_DATA_INVALID, 9},
    };
    for (const Case& c : cases) {
        script().reset();
        script().push(KeyAnswer::reply(concat({be32(c.bits), counting(c.keyBytes, 1)})));
        unsigned char kind = 9;
        unsigned int bits = 0;
        Bytes out(200, 0xEE);
        unsigned long length = out.size();
        EXPECT_EQ(
            key.exportPublicKey(device, &ctx, kApp, kCon, 1, &kind, &bits, out.data(), &length),
            c.ret)
            << c.bits << " " << c.keyBytes;
        EXPECT_EQ(kind, c.kind);
        // Checked for the failing cases as well: the bit length is handed out although the key
        // bytes were refused.
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(length, c.ret == cosret::OK ? c.keyBytes : 200u);
        EXPECT_EQ(hexOf(apdus().at(0)), hexOf(eccCommand(0x88, 1, kHandles, kLe0)));
    }
    // Three bytes are one short of a bit length, so this time the variable keeps its 7.
    script().push(KeyAnswer::reply({0x00, 0x00, 0x01}));
    unsigned char kind = 9;
    unsigned int bits = 7;
    unsigned long length = 0;
    EXPECT_EQ(key.exportPublicKey(device, &ctx, kApp, kCon, 0, &kind, &bits, nullptr, &length),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(bits, 7u);
    EXPECT_EQ(key.exportPublicKey(device, &ctx, kApp, kCon, 0, nullptr, &bits, nullptr, &length),
              cosret::ARGUMENTBAD);
}

TEST_F(SKFKeyTest, EccStatusFailureWritesNothing) {
    // A status word ends the call before the reply is parsed, so even the bit length stays
    // untouched, unlike after a reply of the wrong size.
    script().push(KeyAnswer::status(0x6A82));
    unsigned char kind = 9;
    unsigned int bits = 7;
    unsigned long length = 5;
    EXPECT_NE(key.exportPublicKey(device, &ctx, kApp, kCon, 0, &kind, &bits, nullptr, &length),
              cosret::OK);
    EXPECT_EQ(kind, 9);
    EXPECT_EQ(bits, 7u);
    EXPECT_EQ(length, 5u);
}

}  // namespace
