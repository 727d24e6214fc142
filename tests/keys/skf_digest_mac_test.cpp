/*
 * Checks the digest, MAC and session-key commands byte for byte against a scripted key, together
 * with the results and the refusals. The init, update and final steps are tested one at a time
 * with canned answers, so no real hash or MAC is computed and the order of steps is not enforced
 * here. Output lengths work both ways: the caller passes the capacity in and gets the number of
 * bytes back. The last test skips the key object and asks the request builder directly which
 * instructions have their reply data read.
 */
#include "COSAPI/protocol/RecvParser_SKF.h"
#include "COSAPI/skf/SKFSessionCommands.h"
#include "tests/keys/SKFTestSupport.h"

namespace {

using namespace skftest;

TEST_F(SKFKeyTest, DigestInitSendsTheHashAsP2) {
    struct Case {
        unsigned int hash;
        COSAPI_RET ret;
        const char* apdu;
    };
    // The hash value is not simply copied to P2: 1 and 2 stay as they are, but 4 becomes 3, and 3
    // itself is refused.
    const Case cases[] = {
        {1, cosret::OK, "80 B4 00 01 00 00 00"}, {2, cosret::OK, "80 B4 00 02 00 00 00"},
        {4, cosret::OK, "80 B4 00 03 00 00 00"}, {3, cosret::ARGUMENTBAD, nullptr},
        {0, cosret::ARGUMENTBAD, nullptr},       {0x401, cosret::ARGUMENTBAD, nullptr},
    };
    const Bytes publicKey = counting(64, 1);
    for (const Case& c : cases) {
        script().reset();
        // The stray byte 0x99 in the answer must not disturb the call, since an init hands out no
        // data.
        script().setDefault(KeyAnswer::reply({0x99}));
        // A public key without a user ID goes as no key at all.
        EXPECT_EQ(key.digestInit(device, &ctx, c.hash, 256, publicKey.data(), 64, nullptr, 16),
                  c.ret)
            << c.hash;
        if (c.apdu == nullptr) {
            EXPECT_EQ(script().requestCount(), 0u) << c.hash;
        } else {
            EXPECT_EQ(sent().at(0), c.apdu) << c.hash;
        }
    }
}

TEST_F(SKFKeyTest, DigestInitWithAnIdentity) {
    script().push(KeyAnswer::reply());
    const Bytes publicKey = counting(64, 1);
    const Bytes id = counting(16, 0xA0);
    ASSERT_EQ(key.digestInit(device, &ctx, 1, 256, publicKey.data(), 64, id.data(), 16),
              cosret::OK);
    // The length 88 is 4 for the bit length, 64 for the public key, 4 for the ID length and 16 for
    // the ID. The bit length 256 is written as 00 00 01 00, and no Le follows.
    const Bytes expected = concat({{0x80, 0xB4, 0x00, 0x01, 0x00, 0x00, 88, 0x00, 0x00, 0x01, 0x00},
                                   publicKey,
                                   {0x00, 0x00, 0x00, 0x10},
                                   id});
    EXPECT_EQ(sent().at(0), hexOf(expected));
    // The claimed length is far beyond the 64 bytes behind the pointer, so it has to be refused
    // before the key is read.
    EXPECT_EQ(key.digestInit(device, &ctx, 1, 256, publicKey.data(), 1ul << 40, id.data(), 16),
              cosret::DATA_LEN_ERROR);
    EXPECT_EQ(script().requestCount(), 1u);
}

TEST_F(SKFKeyTest, DigestSendsTheInputAloneWithoutLe) {
    const Bytes input = counting(5, 0x61);
    const Bytes sha1Digest = counting(20, 0xD0);
    script().setDefault(KeyAnswer::reply(sha1Digest));
    Bytes out(32, 0xEE);
    unsigned long length = out.size();
    // The hash value 2 appears nowhere in the command, whose P2 stays 0, yet the call still checks
    // it: the value 8 is refused further down.
    ASSERT_EQ(key.digest(device, &ctx, 2, input.data(), 5, out.data(), &length), cosret::OK);
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 20), sha1Digest);
    EXPECT_EQ(sent().at(0), "80 B6 00 00 00 00 05 61 62 63 64 65");

    // A size query runs the hash on the key; the digest it made is lost.
    length = 0;
    ASSERT_EQ(key.digest(device, &ctx, 4, input.data(), 5, nullptr, &length), cosret::OK);
    // The length comes from the reply and not from the hash value: 4 is passed here and the 20
    // bytes the key sent are reported.
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(script().requestCount(), 2u);

    // Puts back the full capacity, so the refusals that follow cannot come from a small buffer.
    length = 32;
    EXPECT_EQ(key.digest(device, &ctx, 8, input.data(), 5, out.data(), &length),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.digest(device, &ctx, 1, nullptr, 0, out.data(), &length), cosret::ARGUMENTBAD);
    EXPECT_EQ(key.digest(device, &ctx, 1, input.data(), 5, out.data(), nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.digest(device, &ctx, 1, input.data(), 65536, out.data(), &length),
              cosret::DATA_LEN_ERROR);
    EXPECT_EQ(script().requestCount(), 2u);
}

TEST_F(SKFKeyTest, DigestUpdateAndFinal) {
    script().setDefault(KeyAnswer::reply(counting(32, 0x11)));
    const Bytes input = counting(3, 0x61);
    // The scripted answer carries 32 bytes, which an update ignores; it has no output to put them
    // in.
    ASSERT_EQ(key.digestUpdate(device, &ctx, input.data(), 3), cosret::OK);
    EXPECT_EQ(sent().at(0), "80 B8 00 00 00 00 03 61 62 63");

    Bytes out(32);
    unsigned long length = out.size();
    // Null input with length 0 is a valid last step: everything was hashed by the updates before,
    // and the command goes out empty.
    ASSERT_EQ(key.digestFinal(device, &ctx, 1, nullptr, 0, out.data(), &length), cosret::OK);
    EXPECT_EQ(sent().at(1), "80 BA 00 00 00 00 00");
    EXPECT_EQ(out, counting(32, 0x11));
    ASSERT_EQ(key.digestFinal(device, &ctx, 4, input.data(), 3, out.data(), &length), cosret::OK);
    EXPECT_EQ(sent().at(2), "80 BA 00 00 00 00 03 61 62 63");

    // Null input with a length: refused instead of hashing bytes that are not there.
    EXPECT_EQ(key.digestFinal(device, &ctx, 1, nullptr, 5, out.data(), &length),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.digestFinal(device, &ctx, 3, nullptr, 0, out.data(), &length),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.digestFinal(device, &ctx, 1, nullptr, 0, out.data(), nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.digestUpdate(device, &ctx, nullptr, 3), cosret::ARGUMENTBAD);
    // One update and two finals were sent; the refusals added nothing.
    EXPECT_EQ(script().requestCount(), 3u);
}

TEST_F(SKFKeyTest, MacInitLaysOutTheCipherParameters) {
    script().setDefault(KeyAnswer::reply());
    // A null IV is accepted with length 0 alone; with length 16 it is refused.
    EXPECT_EQ(key.macInit(device, &ctx, 1, 2, 3, 0x402, nullptr, 16, 1, 0), cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 0u);
    ASSERT_EQ(key.macInit(device, &ctx, 1, 2, 3, 0x402, nullptr, 0, 1, 0), cosret::OK);
    // The length 0x14 is 20: three two-byte handles make 6, the algorithm 4, the IV length 2, and
    // the last two arguments 4 each. With a 16-byte IV, put right after its length, it becomes 36,
    // or 0x24.
    EXPECT_EQ(sent().at(0),
              "80 BC 00 00 00 00 14 00 01 00 02 00 03 00 00 04 02 00 00 00 00 00 01 "
              "00 00 00 00");
    const Bytes iv = counting(16, 0x40);
    ASSERT_EQ(key.macInit(device, &ctx, 1, 2, 3, 0x402, iv.data(), 16, 0, 8), cosret::OK);
    const Bytes expected = concat({{0x80, 0xBC, 0x00, 0x00, 0x00, 0x00, 0x24, 0x00, 0x01, 0x00,
                                    0x02, 0x00, 0x03, 0x00, 0x00, 0x04, 0x02, 0x00, 0x10},
                                   iv,
                                   {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08}});
    EXPECT_EQ(sent().at(1), hexOf(expected));
}

TEST_F(SKFKeyTest, MacAsksForSixteenBytesAndTakesWhatComes) {
    const Bytes input = counting(100);
    script().setDefault(KeyAnswer::reply(counting(16, 0xC0)));
    Bytes out(8, 0xEE);
    unsigned long length = 8;
    // The command is sent before the buffer is measured, so the MAC is made on the key even though
    // 8 bytes cannot take the 16 that return. Length and buffer then stay as they were.
    EXPECT_EQ(key.mac(device, &ctx, 1, 2, 3, input.data(), 100, out.data(), &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(out, Bytes(8, 0xEE));
    // The length 106 is 6 bytes of handles and 100 of input. The closing 00 10 is the Le and is
    // not counted in it.
    const Bytes expected =
        concat({{0x80, 0xBE, 0x00, 0x00, 0x00, 0x00, 106, 0, 1, 0, 2, 0, 3}, input, {0x00, 0x10}});
    EXPECT_EQ(sent().at(0), hexOf(expected));

    // A shorter MAC than asked for comes back as it is.
    script().push(KeyAnswer::reply(counting(4, 0xC0)));
    ASSERT_EQ(key.mac(device, &ctx, 1, 2, 3, input.data(), 100, out.data(), &length), cosret::OK);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), counting(4, 0xC0));

    EXPECT_EQ(key.mac(device, &ctx, 1, 2, 3, nullptr, 0, out.data(), &length), cosret::ARGUMENTBAD);
    EXPECT_EQ(key.mac(device, &ctx, 1, 2, 3, input.data(), 100, out.data(), nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 2u);
}

TEST_F(SKFKeyTest, MacUpdateAndFinal) {
    script().setDefault(KeyAnswer::reply(counting(16, 0xC0)));
    const Bytes input = counting(2, 0x61);
    ASSERT_EQ(key.macUpdate(device, &ctx, 1, 2, 3, input.data(), 2), cosret::OK);
    // No Le here, because an update returns nothing; the final step ends in 00 10.
    EXPECT_EQ(sent().at(0), "80 C0 00 00 00 00 08 00 01 00 02 00 03 61 62");
    EXPECT_EQ(key.macUpdate(device, &ctx, 1, 2, 3, nullptr, 0), cosret::ARGUMENTBAD);

    Bytes out(16);
    unsigned long length = 16;
    ASSERT_EQ(key.macFinal(device, &ctx, 1, 2, 3, nullptr, 0, out.data(), &length), cosret::OK);
    EXPECT_EQ(sent().at(1), "80 C2 00 00 00 00 06 00 01 00 02 00 03 00 10");
    EXPECT_EQ(out, counting(16, 0xC0));
    // A valid pointer with length 0 must give the same bytes as a null one.
    ASSERT_EQ(key.macFinal(device, &ctx, 1, 2, 3, input.data(), 0, out.data(), &length),
              cosret::OK);
    EXPECT_EQ(sent().at(2), sent().at(1));
    ASSERT_EQ(key.macFinal(device, &ctx, 1, 2, 3, input.data(), 2, out.data(), &length),
              cosret::OK);
    EXPECT_EQ(sent().at(3), "80 C2 00 00 00 00 08 00 01 00 02 00 03 61 62 00 10");

    // Without input there is nothing to send, whatever the length says.
    ASSERT_EQ(key.macFinal(device, &ctx, 1, 2, 3, nullptr, 2, out.data(), &length), cosret::OK);
    EXPECT_EQ(sent().at(4), sent().at(1));

    EXPECT_EQ(key.macFinal(device, &ctx, 1, 2, 3, nullptr, 0, out.data(), nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 5u);
}

TEST_F(SKFKeyTest, DestroySessionKeySendsTheHandlesWithLeZero) {
    script().push(KeyAnswer::reply());
    ASSERT_EQ(key.destroySessionKey(device, &ctx, 1, 2, 3), cosret::OK);
    EXPECT_EQ(sent().at(0), "80 C4 00 00 00 00 06 00 01 00 02 00 03 00 00");
    script().push(KeyAnswer::status(0x6A88));
    EXPECT_EQ(key.destroySessionKey(device, &ctx, 1, 2, 3),
              RecvParser_SKF::receiveData2COSRet(0x6A88));
}

// Whether a reply's data are read does not follow the Le.
TEST(SKFSessionRequests, ReplyDataReadWhereTheResultComesBack) {
    // Any two bytes will do, since the answer depends on the instruction and not on the data.
    const skf::Bytes data{1, 2};
    struct Case {
        skf::SessionIns ins;
        bool reads;
    };
    // Destroying a session key is the case to watch: its command carries an Le, yet its reply data
    // are not read. Each init, update and destroy entry here is false; the entries that return a
    // result are true.
    const Case cases[] = {
        {skf::INS_IMPORT_SESSION_KEY, true},
        {skf::INS_ENCRYPT_INIT, false},
        {skf::INS_ENCRYPT_UPDATE, true},
        {skf::INS_DECRYPT, true},
        {skf::INS_DIGEST, true},
        {skf::INS_DIGEST_UPDATE, false},
        {skf::INS_MAC_UPDATE, false},
        {skf::INS_MAC_FINAL, true},
        {skf::INS_DESTROY_SESSION_KEY, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(skf::sessionRequest(c.ins, 0, data).readsData, c.reads) << int(c.ins);
    }
}

}  // namespace
