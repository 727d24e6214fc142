/*
 * Checks session key export, encryption, decryption and signing with keys passed in by the caller,
 * and key agreement, against a scripted key. Cipher blobs have two forms: the key's carries its
 * own length fields, the caller's is the bare point, hash and text, and the tests follow the
 * conversion in both directions. Replies that announce more than they hold must be refused before
 * a buffer, length or handle is written. Handles are read from the end of a reply, after the
 * variable parts. The last test watches freed memory to show that deciphered bytes do not stay
 * behind.
 */
#include <functional>

#include "tests/keys/SKFTestSupport.h"
#include "tests/support/FreedBlocks.h"

namespace {

using namespace skftest;

// Header, the zero byte, Lc, data, Le.
Bytes withLe(uint8_t ins, const Bytes& data, uint16_t le = 0) {
    return concat({{0x80, ins, 0x00, 0x00, 0x00},
                   {static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())},
                   data,
                   {static_cast<uint8_t>(le >> 8), static_cast<uint8_t>(le)}});
}

// A 256-bit cipher blob as the key sends it, and as the caller gets it.
const Bytes kPoint = counting(64, 1);
const Bytes kHash = counting(32, 0x60);
const Bytes kText = counting(16, 0xA0);
// 4 + 64 + 32 + 4 + 16 = 120 bytes from the key. The caller's form drops the bit length and the
// text length, which leaves 112.
const Bytes kWireBlob = concat({be32(256), kPoint, kHash, be32(16), kText});
const Bytes kCallerBlob = concat({kPoint, kHash, kText});

TEST_F(SKFKeyTest, EccExportSessionKeySizeQueryRunsTheCommandEachTime) {
    // The two bytes after the blob are the session key handle, 0x002A.
    script().setDefault(KeyAnswer::reply(concat({kWireBlob, {0x00, 0x2A}})));
    const Bytes publicKey = counting(64, 0x80);
    unsigned int bits = 0;
    unsigned short session = 0;
    unsigned long length = 0;
    ASSERT_EQ(key.eccExportSessionKey(device, &ctx, kApp, kCon, 256, publicKey.data(),
                                      publicKey.size(), 0x401, &bits, nullptr, &length, &session),
              cosret::OK);
    EXPECT_EQ(bits, 256u);
    EXPECT_EQ(session, 0x2A);
    // The size reported is that of the caller's form, 112, and not the 120 bytes or more that came
    // from the key.
    EXPECT_EQ(length, kCallerBlob.size());
    Bytes out(length);
    // Cleared so that the second call has to write the handle itself.
    session = 0;
    ASSERT_EQ(
        key.eccExportSessionKey(device, &ctx, kApp, kCon, 256, publicKey.data(), publicKey.size(),
                                0x401, &bits, out.data(), &length, &session),
        cosret::OK);
    EXPECT_EQ(out, kCallerBlob);
    EXPECT_EQ(session, 0x2A);
    const Bytes expected = withLe(0x78, concat({kHandles, be32(256), publicKey, be32(0x401)}));
    // Two requests with the same bytes: asking for the size runs the whole export, so a caller who
    // asks first makes the key do it twice.
    ASSERT_EQ(apdus().size(), 2u);
    EXPECT_EQ(hexOf(apdus()[0]), hexOf(expected));
    EXPECT_EQ(hexOf(apdus()[1]), hexOf(expected));
}

TEST_F(SKFKeyTest, CipherRepliesMustHoldWhatTheyAnnounce) {
    const Bytes k = counting(64, 0x80);
    // The replies break off one field later each time: inside the bit length, inside the point,
    // inside the text length after a full hash, then in the text itself, where 17 bytes are
    // announced and 16 follow. The announced 0xFFFFFFFF would wrap if a 32-bit sum were checked: 4
    // + 0xFFFFFFFF gives 3. The last two hold a full blob, but none or just one of the two handle
    // bytes.
    const std::vector<Bytes> replies = {
        {0x00, 0x01},
        concat({be32(256), counting(63, 1)}),
        concat({be32(256), kPoint, counting(35, 1)}),
        concat({be32(256), kPoint, kHash, be32(17), kText}),
        concat({be32(256), kPoint, kHash, be32(0xFFFFFFFF)}),
        kWireBlob,  // the session-key handle missing
        concat({kWireBlob, {0x01}}),
    };
    for (const Bytes& r : replies) {
        script().push(KeyAnswer::reply(r));
        unsigned int bits = 0;
        unsigned short session = 7;
        Bytes out(200, 0xEE);
        unsigned long length = out.size();
        EXPECT_EQ(key.eccExportSessionKey(device, &ctx, kApp, kCon, 256, k.data(), k.size(), 1,
                                          &bits, out.data(), &length, &session),
                  cosret::RECEIVE_DATA_INVALID)
            << hexOf(r);
        // The handle, the length and the buffer keep their markers, so the whole reply is checked
        // before any of them is written.
        EXPECT_EQ(session, 7);
        EXPECT_EQ(length, 200u);
        EXPECT_EQ(out[0], 0xEE);
    }
    // Cuts into the 120-byte blob: 3 ends inside the bit length, 70 two bytes into the hash, 100
    // right before the text length, and 115 leaves 11 of the 16 text bytes. The full blob would be
    // accepted here, as this command returns no handle.
    for (size_t cut : {3u, 70u, 100u, 115u}) {
        script().push(KeyAnswer::reply(Bytes(kWireBlob.begin(), kWireBlob.begin() + cut)));
        unsigned int bits = 0;
        unsigned long length = 0;
        EXPECT_EQ(key.extECCEncrypt(device, &ctx, 256, k.data(), k.size(), k.data(), 1, &bits,
                                    nullptr, &length),
                  cosret::RECEIVE_DATA_INVALID)
            << cut;
    }
}

TEST_F(SKFKeyTest, SessionKeyExAndEncryptHandOutOneBlob) {
    const Bytes k = counting(64, 0x80);
    const Bytes plain = bytesOf("plain");
    // Both commands answer with the blob alone, with no handle behind it, so one default answer
    // serves them.
    script().setDefault(KeyAnswer::reply(kWireBlob));
    unsigned int bits = 0;
    // Exactly the 112 bytes needed, which shows that the buffer does not have to hold the longer
    // form the key sends.
    Bytes out(kCallerBlob.size());
    unsigned long length = out.size();
    ASSERT_EQ(key.eccExportSessionKeyEx(device, &ctx, kApp, kCon, 0x0009, 256, k.data(), k.size(),
                                        &bits, out.data(), &length),
              cosret::OK);
    EXPECT_EQ(out, kCallerBlob);
    EXPECT_EQ(bits, 256u);
    // Both outputs are cleared, or the first command's results would let the second one pass
    // without writing anything.
    out.assign(out.size(), 0);
    bits = 0;
    ASSERT_EQ(key.extECCEncrypt(device, &ctx, 256, k.data(), k.size(), plain.data(), plain.size(),
                                &bits, out.data(), &length),
              cosret::OK);
    EXPECT_EQ(out, kCallerBlob);
    EXPECT_EQ(bits, 256u);
    length = 10;
    EXPECT_EQ(key.extECCEncrypt(device, &ctx, 256, k.data(), k.size(), plain.data(), plain.size(),
                                &bits, out.data(), &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 10u);
    // The session handle 0x0009 goes in two bytes, between the other handles and the bit length.
    EXPECT_EQ(hexOf(apdus().at(0)),
              hexOf(withLe(0x80, concat({kHandles, {0x00, 0x09}, be32(256), k}))));
    EXPECT_EQ(hexOf(apdus().at(1)), hexOf(withLe(0x7A, concat({be32(256), k, be32(5), plain}))));
}

TEST_F(SKFKeyTest, ExtECCDecryptSendsOneBitLength) {
    const Bytes privateKey = counting(32, 0x80);
    // The plain text is preceded by its length, 3. The 0xFF after it is surplus and must not reach
    // the caller.
    script().push(KeyAnswer::reply(concat({be32(3), {0x0A, 0x0B, 0x0C}, {0xFF}})));
    Bytes out(8);
    unsigned long length = out.size();
    ASSERT_EQ(key.extECCDecrypt(device, &ctx, 256, privateKey.data(), privateKey.size(),
                                kCallerBlob.data(), kCallerBlob.size(), out.data(), &length),
              cosret::OK);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{0x0A, 0x0B, 0x0C}));
    // The bit length stands once, before the private key, and is not repeated before the point.
    // The text length 16 is worked out from the blob: 112 - 96.
    EXPECT_EQ(hexOf(apdus().at(0)),
              hexOf(withLe(0x7C, concat({be32(256), privateKey, kPoint, kHash, be32(16), kText}))));
    // Announced plain text beyond the reply.
    script().push(KeyAnswer::reply(concat({be32(4), {0x0A, 0x0B, 0x0C}})));
    EXPECT_EQ(key.extECCDecrypt(device, &ctx, 256, privateKey.data(), privateKey.size(),
                                kCallerBlob.data(), kCallerBlob.size(), out.data(), &length),
              cosret::RECEIVE_DATA_INVALID);
    // A blob that cannot hold X‖Y and HASH goes nowhere.
    EXPECT_EQ(key.extECCDecrypt(device, &ctx, 256, privateKey.data(), privateKey.size(),
                                kCallerBlob.data(), 95, out.data(), &length),
              cosret::ARGUMENTBAD);
    // The successful call and the one with the bad reply were sent; the 95-byte blob was not.
    EXPECT_EQ(apdus().size(), 2u);
}

TEST_F(SKFKeyTest, ExtECCSignTakesTheFirstPoint) {
    const Bytes privateKey = counting(32, 0x80);
    const Bytes data = bytesOf("data");
    struct Case {
        size_t reply;
        COSAPI_RET ret;
    };
    // The signature comes without a bit length in front. At least 64 bytes are needed and a
    // surplus is dropped, so 70 fit the 64-byte buffer, whereas genECCKeyPair accepts nothing but
    // 64.
    for (const Case& c :
         {Case{64, cosret::OK}, Case{70, cosret::OK}, Case{63, cosret::RECEIVE_DATA_INVALID}}) {
        script().push(KeyAnswer::reply(counting(c.reply, 1)));
        Bytes sig(64, 0xEE);
        unsigned long length = sig.size();
        EXPECT_EQ(key.extECCSign(device, &ctx, 256, privateKey.data(), privateKey.size(),
                                 data.data(), data.size(), sig.data(), &length),
                  c.ret)
            << c.reply;
        EXPECT_EQ(sig[0], c.ret == cosret::OK ? 1 : 0xEE);
    }
    EXPECT_EQ(hexOf(apdus().at(0)),
              hexOf(withLe(0x7E, concat({be32(256), privateKey, be32(4), data}))));
}

TEST_F(SKFKeyTest, KeyAgreementHandles) {
    const Bytes id = bytesOf("alice");
    const Bytes peer = bytesOf("bob");
    const Bytes publicKey = counting(64, 0x80);
    const Bytes temp = counting(64, 0xC0);
    // The agreement handle is the last four bytes, high byte first: 00 01 00 05 gives 0x00010005.
    // It is handed out even though this call passes a null buffer and only asks for the size.
    script().push(KeyAnswer::reply(concat({be32(256), kPoint, {0x00, 0x01, 0x00, 0x05}})));
    unsigned int bits = 0;
    unsigned int agreement = 0;
    unsigned long length = 0;
    ASSERT_EQ(key.generateAgreementDataWithECC(device, &ctx, kApp, kCon, 0x401, id.data(),
                                               id.size(), &bits, nullptr, &length, &agreement),
              cosret::OK);
    EXPECT_EQ(agreement, 0x00010005u);
    EXPECT_EQ(bits, 256u);
    EXPECT_EQ(length, 64u);

    // Four bytes follow the point here too, but the session handle is 16 bits wide and takes the
    // lower two: 00 01 00 06 gives 6.
    script().push(KeyAnswer::reply(concat({be32(256), kPoint, {0x00, 0x01, 0x00, 0x06}})));
    unsigned short session = 0;
    Bytes out(64);
    length = out.size();
    ASSERT_EQ(key.generateAgreementDataAndKeyWithECC(
                  device, &ctx, kApp, kCon, 0x401, 256, publicKey.data(), publicKey.size(), 256,
                  temp.data(), temp.size(), id.data(), id.size(), peer.data(), peer.size(), &bits,
                  out.data(), &length, &session),
              cosret::OK);
    EXPECT_EQ(session, 6);
    EXPECT_EQ(out, kPoint);

    // No bit length or point this time, just the four handle bytes, of which the lower two are
    // kept again.
    script().push(KeyAnswer::reply({0x00, 0x01, 0x00, 0x05}));
    session = 0;
    ASSERT_EQ(key.generateKeyWithECC(device, &ctx, kApp, kCon, 0x00010005, 256, publicKey.data(),
                                     publicKey.size(), 256, temp.data(), temp.size(), peer.data(),
                                     peer.size(), &session),
              cosret::OK);
    EXPECT_EQ(session, 5);

    // Names and keys carry a length in front: bytes for the names, 5 for alice and 3 for bob, and
    // bits for the keys. The caller's own name goes before the peer's. The last command sends the
    // agreement handle where the others send the algorithm, and its Le is 4, the size of the
    // reply.
    const std::vector<Bytes> expected = {
        withLe(0x82, concat({kHandles, be32(0x401), be32(5), id})),
        withLe(0x84, concat({kHandles, be32(0x401), be32(256), publicKey, be32(256), temp, be32(5),
                             id, be32(3), peer})),
        withLe(0x86,
               concat({kHandles, be32(0x00010005), be32(256), publicKey, be32(256), temp, be32(3),
                       peer}),
               4),
    };
    ASSERT_EQ(apdus().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(hexOf(apdus()[i]), hexOf(expected[i])) << i;
    }
}

TEST_F(SKFKeyTest, KeyAgreementShortReplies) {
    const Bytes id = bytesOf("alice");
    const Bytes k = counting(64, 0x80);
    unsigned int bits = 0;
    unsigned int agreement = 9;
    unsigned short session = 9;
    unsigned long length = 0;
    // Three of the four handle bytes. The next reply ends right after the point, and the last one
    // holds two bytes, enough for the 16-bit handle itself but not for the four that are expected.
    script().push(KeyAnswer::reply(concat({be32(256), kPoint, {0x00, 0x01, 0x00}})));
    EXPECT_EQ(key.generateAgreementDataWithECC(device, &ctx, kApp, kCon, 1, id.data(), id.size(),
                                               &bits, nullptr, &length, &agreement),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(agreement, 9u);
    script().push(KeyAnswer::reply(concat({be32(256), kPoint})));
    EXPECT_EQ(key.generateAgreementDataAndKeyWithECC(
                  device, &ctx, kApp, kCon, 1, 256, k.data(), k.size(), 256, k.data(), k.size(),
                  id.data(), 1, id.data(), 1, &bits, nullptr, &length, &session),
              cosret::RECEIVE_DATA_INVALID);
    script().push(KeyAnswer::reply({0x00, 0x05}));
    EXPECT_EQ(key.generateKeyWithECC(device, &ctx, kApp, kCon, 1, 256, k.data(), k.size(), 256,
                                     k.data(), k.size(), id.data(), 1, &session),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(session, 9);
}

TEST_F(SKFKeyTest, EccExchangeNullArgumentsGoNowhere) {
    const Bytes k = counting(64, 0x80);
    const unsigned char* p = k.data();
    unsigned int bits = 0;
    unsigned int agreement = 0;
    unsigned short session = 0;
    unsigned long length = 0;
    // A braced list is evaluated from left to right, so the index printed on failure tells which
    // call it was. A null output buffer is no fault in itself: with a length pointer it makes a
    // size query. The calls also leave out a needed input, bit length, length or handle pointer.
    const std::vector<COSAPI_RET> results = {
        key.eccExportSessionKey(device, &ctx, kApp, kCon, 256, p, 64, 1, &bits, nullptr, &length,
                                nullptr),
        key.eccExportSessionKey(device, &ctx, kApp, kCon, 256, nullptr, 0, 1, &bits, nullptr,
                                &length, &session),
        key.eccExportSessionKeyEx(device, &ctx, kApp, kCon, 1, 256, p, 64, nullptr, nullptr,
                                  &length),
        key.extECCEncrypt(device, &ctx, 256, p, 64, nullptr, 0, &bits, nullptr, &length),
        key.extECCDecrypt(device, &ctx, 256, p, 32, p, 64, nullptr, nullptr),
        key.extECCSign(device, &ctx, 256, nullptr, 0, p, 1, nullptr, &length),
        key.generateAgreementDataWithECC(device, &ctx, kApp, kCon, 1, nullptr, 0, &bits, nullptr,
                                         &length, &agreement),
        key.generateAgreementDataAndKeyWithECC(device, &ctx, kApp, kCon, 1, 256, p, 64, 256,
                                               nullptr, 0, p, 1, p, 1, &bits, nullptr, &length,
                                               &session),
        key.generateKeyWithECC(device, &ctx, kApp, kCon, 1, 256, p, 64, 256, p, 64, p, 1, nullptr),
    };
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], cosret::ARGUMENTBAD) << i;
    }
    EXPECT_EQ(script().requestCount(), 0u);
}

// What the key deciphered belongs to the caller alone: the library wipes its own copies
// before it frees them.
TEST_F(SKFKeyTest, DecipheredResultsAreWipedBeforeTheirBuffersAreFreed) {
    const Bytes secret = counting(24, 0xD0);
    const Bytes privateKey = counting(32, 0x80);
    const Bytes input = counting(128, 0x40);
    _COSAPI_SKF_RSAPRIVATEKEYBLOB blob{};
    // The bit length alone is set. 1024 bits are 128 bytes, the size of the input.
    blob.bitLength = 1024;
    struct Case {
        const char* name;
        Bytes reply;
        std::function<COSAPI_RET(unsigned char*, unsigned long*)> call;
    };
    // The ECC reply has a four-byte length before the secret, the RSA reply is the secret itself.
    // Both must end up as the same 24 bytes for the caller.
    const Case cases[] = {
        {"ECC decryption", concat({be32(secret.size()), secret}),
         [&](unsigned char* out, unsigned long* length) {
             return key.extECCDecrypt(device, &ctx, 256, privateKey.data(), privateKey.size(),
                                      kCallerBlob.data(), kCallerBlob.size(), out, length);
         }},
        {"RSA private-key operation", secret,
         [&](unsigned char* out, unsigned long* length) {
             return key.extRSAPriKeyOperation(device, &ctx, &blob, input.data(), input.size(), out,
                                              length);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script().reset();
        // The script's own copy of the answer is freed too, and is no concern here.
        KeyAnswer answer = KeyAnswer::reply(c.reply);
        // Taken before the move: moving a vector hands over its heap block, so this address can
        // still tell the script's block apart later.
        const void* served = answer.data.data();
        script().push(std::move(answer));
        // Allocated outside the watch and still alive when it ends, so the caller's own copy is
        // not among the freed blocks.
        Bytes out(64);
        unsigned long length = out.size();
        size_t holding = 0;
        {
            testsupport::FreedBlockWatch watch(secret, served);
            ASSERT_EQ(c.call(out.data(), &length), cosret::OK);
            // Read while the watch is still running and before the results are compared. The
            // comparison builds a temporary copy of the secret and frees it unwiped, which would
            // be counted if it happened inside this block.
            holding = watch.holding();
        }
        // Shows that the secret really passed through the library; without it, a call that
        // returned nothing would also leave no trace in freed memory.
        EXPECT_EQ(Bytes(out.begin(), out.begin() + length), secret);
        EXPECT_EQ(holding, 0u);
    }
}

}  // namespace
