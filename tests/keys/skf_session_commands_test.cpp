/*
 * Pins down, byte by byte, the commands that import session keys, start a cipher and run its
 * steps. Most tests script a reply, make the call and compare the sent command with one built by
 * hand, so a shifted field or wrong length shows as a hex difference. Imports answer with a
 * two-byte key handle, and the cipher steps hand the reply data back to the caller. The six steps
 * share one table, cipherSteps, which separate tests run for layout and for argument checks.
 * Refusals on the host are recognised by a request count that does not grow.
 */
#include <functional>

#include "COSAPI/protocol/RecvParser_SKF.h"
#include "tests/keys/SKFTestSupport.h"

namespace {

using namespace skftest;

// The key runs from 10 to 1F and the IV from 40 to 4F. The ranges do not overlap, so one sent in
// place of the other would be visible in the hex.
const Bytes kKey16 = counting(16, 0x10);
const Bytes kIv16 = counting(16, 0x40);

// Extended-length Lc of `data`, then the data.
Bytes lcAnd(const Bytes& data) {
    // The leading 00 marks the extended form, then the size follows high byte first: 196 bytes
    // give 00 00 C4. The casts keep 16 bits, so data must not exceed 65535 bytes.
    return concat(
        {{0x00, static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())}, data});
}

TEST_F(SKFKeyTest, SetSymmKeyGoesOutAsTheKeyTakesIt) {
    script().push(KeyAnswer::reply({0x12, 0x34}));
    unsigned short handle = 0;
    ASSERT_EQ(key.setSymmKey(device, &ctx, 1, 2, 0x401, kKey16.data(), 16, &handle), cosret::OK);
    EXPECT_EQ(handle, 0x1234);
    // Lc is 0x18 = 24: two handles of 2 bytes, 4 bytes of algorithm and the 16-byte key. Unlike
    // importSymmKey, this command puts no length field before the key. The trailing 00 02 asks for
    // the two bytes of the new handle.
    const Bytes expected = concat(
        {{0x80, 0x8C, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x04, 0x01},
         kKey16,
         {0x00, 0x02}});
    EXPECT_EQ(sent().at(0), hexOf(expected));
}

TEST_F(SKFKeyTest, KeyImportsLayOutTheirKeys) {
    // The common start of the import commands: the two handles in two bytes each, then the
    // algorithm in four.
    const Bytes header{0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x04, 0x01};
    const Bytes wrapped128 = counting(128, 1);
    const Bytes blob176 = counting(176, 1);
    const Bytes blob96 = counting(96, 1);
    struct Case {
        const char* what;
        std::function<COSAPI_RET(unsigned short*)> call;
        Bytes apdu;
    };
    const Case cases[] = {
        {"symmetric key with its length, Le 2",
         [&](unsigned short* h) {
             return key.importSymmKey(device, &ctx, 1, 2, 0x401, kKey16.data(), 16, h);
         },
         concat({{0x80, 0xA2, 0x00, 0x00},
                 lcAnd(concat({header, {0x00, 0x00, 0x00, 0x10}, kKey16})),
                 {0x00, 0x02}})},
        {"empty symmetric key: the length field alone",
         [&](unsigned short* h) {
             // The pointer is valid and the count 0, which is accepted. Lc is then 8 + 4 = 12.
             return key.importSymmKey(device, &ctx, 1, 2, 0x401, kKey16.data(), 0, h);
         },
         concat({{0x80, 0xA2, 0x00, 0x00},
                 lcAnd(concat({header, {0x00, 0x00, 0x00, 0x00}})),
                 {0x00, 0x02}})},
        {"opaque wrapped key, no Le",
         [&](unsigned short* h) {
             // With 0 as the sixth argument the wrapped key is passed through as one piece behind
             // its length, 0x80 = 128. The 256 given by the caller does not appear in the command.
             return key.importSessionKey(device, &ctx, 1, 2, 0x401, 0, 256, wrapped128.data(), 128,
                                         h);
         },
         concat({{0x80, 0xA0, 0x00, 0x00},
                 lcAnd(concat({header, {0x00, 0x00, 0x00, 0x80}, wrapped128}))})},
        {"ECC cipher blob with 80 bytes of text",
         [&](unsigned short* h) {
             // With 1 the blob is taken apart. Its first 96 bytes go out as they are, then a
             // four-byte text length is inserted, then the remaining 176 - 96 = 80 bytes. The
             // outer length counts all of this with the 256 in front: 4 + 96 + 4 + 80 = 184 =
             // 0xB8.
             return key.importSessionKey(device, &ctx, 1, 2, 0x401, 1, 256, blob176.data(), 176, h);
         },
         concat({{0x80, 0xA0, 0x00, 0x00},
                 lcAnd(concat({header,
                               {0x00, 0x00, 0x00, 0xB8, 0x00, 0x00, 0x01, 0x00},
                               Bytes(blob176.begin(), blob176.begin() + 96),
                               {0x00, 0x00, 0x00, 0x50},
                               Bytes(blob176.begin() + 96, blob176.end())}))})},
        {"ECC cipher blob without text",
         [&](unsigned short* h) {
             // 0x80 selects the same blob layout as 1. 96 bytes is the smallest blob, and its
             // empty text still gets a length field of zero: 4 + 96 + 4 = 104 = 0x68.
             return key.importSessionKey(device, &ctx, 1, 2, 0x401, 0x80, 256, blob96.data(), 96,
                                         h);
         },
         concat({{0x80, 0xA0, 0x00, 0x00},
                 lcAnd(concat({header,
                               {0x00, 0x00, 0x00, 0x68, 0x00, 0x00, 0x01, 0x00},
                               blob96,
                               {0x00, 0x00, 0x00, 0x00}}))})},
    };
    for (const Case& c : cases) {
        script().reset();
        // One byte more than a handle needs. The first two bytes become 0xABCD, and the surplus EF
        // is ignored rather than treated as an error.
        script().push(KeyAnswer::reply({0xAB, 0xCD, 0xEF}));
        unsigned short handle = 0;
        EXPECT_EQ(c.call(&handle), cosret::OK) << c.what;
        EXPECT_EQ(handle, 0xABCD) << c.what;
        // ASSERT, because the next line reads the first command and would run past an empty list.
        ASSERT_EQ(apdus().size(), 1u) << c.what;
        EXPECT_EQ(hexOf(apdus()[0]), hexOf(c.apdu)) << c.what;
    }
    // 8 + 4 + 4 + 64 + 32 + 4 + 80 data bytes for the 176-byte blob.
    EXPECT_EQ(cases[3].apdu.size(), 4u + 3u + 196u);
}

TEST_F(SKFKeyTest, KeyImportsRefuseBeforeSending) {
    const Bytes blob = counting(95, 1);
    unsigned short handle = 7;
    // 95 bytes is one short of the fixed 96-byte part, so there is no point at which the blob
    // could be split.
    EXPECT_EQ(key.importSessionKey(device, &ctx, 1, 2, 0x401, 1, 256, blob.data(), 95, &handle),
              cosret::ARGUMENTBAD);
    // Null with a count of 0 is refused for a session key; the empty symmetric key that passes
    // above comes with a valid pointer.
    EXPECT_EQ(key.importSessionKey(device, &ctx, 1, 2, 0x401, 0, 256, nullptr, 0, &handle),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.importSymmKey(device, &ctx, 1, 2, 0x401, kKey16.data(), 16, nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.setSymmKey(device, &ctx, 1, 2, 0x401, nullptr, 16, &handle), cosret::ARGUMENTBAD);
    // More than one command's data field, refused before anything is copied.
    EXPECT_EQ(key.setSymmKey(device, &ctx, 1, 2, 0x401, kKey16.data(), 1ul << 40, &handle),
              cosret::DATA_LEN_ERROR);
    // 65536 is the first length that no longer fits a two-byte Lc, even before the 12 bytes of
    // header and length field are added.
    EXPECT_EQ(key.importSymmKey(device, &ctx, 1, 2, 0x401, kKey16.data(), 65536, &handle),
              cosret::DATA_LEN_ERROR);
    // 7 was set before the first refusal, so this one check covers the calls above that were given
    // the handle.
    EXPECT_EQ(handle, 7);
    EXPECT_EQ(script().requestCount(), 0u);
}

// A handle is taken only when the transport succeeded, the status word is good and at least two
// bytes arrived. The third case carries a full 12 34 under status 6A80, and those bytes must not
// reach the caller.
TEST_F(SKFKeyTest, KeyHandleOnlyFromAGoodFullReply) {
    struct Case {
        KeyAnswer answer;
        COSAPI_RET ret;
    };
    const Case cases[] = {
        {KeyAnswer::reply({0x12}), cosret::RECEIVE_DATA_INVALID},
        {KeyAnswer::reply({}), cosret::RECEIVE_DATA_INVALID},
        {KeyAnswer::reply({0x12, 0x34}, 0x6A80), RecvParser_SKF::receiveData2COSRet(0x6A80)},
        {KeyAnswer::fail(cosret::DEV_TIMEOUT), cosret::DEV_TIMEOUT},
    };
    for (const Case& c : cases) {
        script().reset();
        script().push(c.answer);
        unsigned short handle = 7;
        EXPECT_EQ(key.importSymmKey(device, &ctx, 1, 2, 0x401, kKey16.data(), 16, &handle), c.ret);
        EXPECT_EQ(handle, 7);
    }
    // Without this the refused case could expect OK and pass for the wrong reason.
    EXPECT_NE(RecvParser_SKF::receiveData2COSRet(0x6A80), cosret::OK);
}

TEST_F(SKFKeyTest, EncryptInitLaysOutTheCipherParameters) {
    script().setDefault(KeyAnswer::reply({0x55, 0x66}));
    ASSERT_EQ(key.encryptInit(device, &ctx, 1, 2, 3, 0x402, kIv16.data(), 16, 1, 0), cosret::OK);
    // Lc is 0x24 = 36: three handles (6), algorithm (4), IV length (2), IV (16), padding (4) and
    // feedback (4). The IV length has two bytes, while the key lengths in the import commands have
    // four.
    const Bytes expected = concat({{0x80, 0xA4, 0x00, 0x00, 0x00, 0x00, 0x24, 0x00, 0x01, 0x00,
                                    0x02, 0x00, 0x03, 0x00, 0x00, 0x04, 0x02, 0x00, 0x10},
                                   kIv16,
                                   {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}});
    EXPECT_EQ(sent().at(0), hexOf(expected));

    // No IV: its length 00 00 alone; any non-zero padding type is 1; the feedback as given.
    ASSERT_EQ(key.decryptInit(device, &ctx, 1, 2, 3, 0x401, nullptr, 0, 5, 0x80), cosret::OK);
    EXPECT_EQ(sent().at(1),
              "80 AC 00 00 00 00 14 00 01 00 02 00 03 00 00 04 01 00 00 00 00 00 01 "
              "00 00 00 80");
    ASSERT_EQ(key.encryptInit(device, &ctx, 1, 2, 3, 0x401, nullptr, 0, 0, 0), cosret::OK);
    EXPECT_EQ(sent().at(2),
              "80 A4 00 00 00 00 14 00 01 00 02 00 03 00 00 04 01 00 00 00 00 00 00 "
              "00 00 00 00");

    // A null IV is acceptable only together with length 0; a count of 16 without a pointer is
    // refused.
    EXPECT_EQ(key.encryptInit(device, &ctx, 1, 2, 3, 0x401, nullptr, 16, 0, 0),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.decryptInit(device, &ctx, 1, 2, 3, 0x401, nullptr, 16, 0, 0),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.encryptInit(device, &ctx, 1, 2, 3, 0x401, kIv16.data(), 70000, 0, 0),
              cosret::DATA_LEN_ERROR);
    // Only the three accepted calls reached the key, so the four refusals were decided on the
    // host.
    EXPECT_EQ(script().requestCount(), 3u);
}

// Handles 1, 2, 3, then the input; the Le where the command carries one.
struct StepCase {
    const char* what;
    std::function<COSAPI_RET(SKFAPI&, const unsigned char*, unsigned long, unsigned char*,
                             unsigned long*)>
        call;
    // The instruction byte of the step. The argument test also uses it to recognise the two final
    // steps.
    uint8_t ins;
    Bytes le;
};

// Each row fixes the handles and passes a null device and context, so the tests vary only the
// input and output. The update and final steps carry no Le, nor does decrypt; encrypt is the one
// row that ends in 00 00.
std::vector<StepCase> cipherSteps() {
    using B = const unsigned char*;
    using O = unsigned char*;
    using L = unsigned long;
    return {
        {"encrypt",
         [](SKFAPI& k, B in, L n, O out, L* len) {
             return k.encrypt(nullptr, nullptr, 1, 2, 3, in, n, out, len);
         },
         0xA6,
         {0x00, 0x00}},
        {"encryptUpdate",
         [](SKFAPI& k, B in, L n, O out, L* len) {
             return k.encryptUpdate(nullptr, nullptr, 1, 2, 3, in, n, out, len);
         },
         0xA8,
         {}},
        {"encryptFinal",
         [](SKFAPI& k, B in, L n, O out, L* len) {
             return k.encryptFinal(nullptr, nullptr, 1, 2, 3, in, n, out, len);
         },
         0xAA,
         {}},
        {"decrypt",
         [](SKFAPI& k, B in, L n, O out, L* len) {
             return k.decrypt(nullptr, nullptr, 1, 2, 3, in, n, out, len);
         },
         0xAE,
         {}},
        {"decryptUpdate",
         [](SKFAPI& k, B in, L n, O out, L* len) {
             return k.decryptUpdate(nullptr, nullptr, 1, 2, 3, in, n, out, len);
         },
         0xB0,
         {}},
        {"decryptFinal",
         [](SKFAPI& k, B in, L n, O out, L* len) {
             return k.decryptFinal(nullptr, nullptr, 1, 2, 3, in, n, out, len);
         },
         0xB2,
         {}},
    };
}

TEST_F(SKFKeyTest, CipherStepsSendTheInputAndHandBackTheReply) {
    const Bytes input = counting(20, 0x30);
    const Bytes output = counting(32, 0x90);
    for (const StepCase& c : cipherSteps()) {
        script().reset();
        script().push(KeyAnswer::reply(output));
        // The buffer is eight bytes larger than the reply. The length must shrink from 40 to 32,
        // and the byte just behind the output must keep its 0xEE.
        Bytes out(40, 0xEE);
        unsigned long length = out.size();
        ASSERT_EQ(c.call(key, input.data(), input.size(), out.data(), &length), cosret::OK)
            << c.what;
        EXPECT_EQ(length, 32u) << c.what;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 32), output) << c.what;
        EXPECT_EQ(out[32], 0xEE) << c.what;
        // The input has no length field of its own: Lc is 6 + 20 = 26, and the key can derive the
        // input size by taking off the handles.
        const Bytes expected =
            concat({{0x80, c.ins, 0x00, 0x00}, lcAnd(concat({{0, 1, 0, 2, 0, 3}, input})), c.le});
        EXPECT_EQ(sent().at(0), hexOf(expected)) << c.what;
    }
}

TEST_F(SKFKeyTest, CipherStepsCheckTheirArguments) {
    const Bytes input = counting(4);
    unsigned long length = 8;
    Bytes out(8);
    for (const StepCase& c : cipherSteps()) {
        // 0xAA is encryptFinal and 0xB2 is decryptFinal.
        const bool final = c.ins == 0xAA || c.ins == 0xB2;
        script().reset();
        script().setDefault(KeyAnswer::reply({0x01}));
        EXPECT_EQ(c.call(key, input.data(), 4, out.data(), nullptr), cosret::ARGUMENTBAD) << c.what;
        EXPECT_EQ(c.call(key, input.data(), 1ul << 40, out.data(), &length), cosret::DATA_LEN_ERROR)
            << c.what;
        EXPECT_EQ(script().requestCount(), 0u) << c.what;
        // Only a final step goes without input: then the handles alone, null or empty.
        const COSAPI_RET noInput = final ? cosret::OK : cosret::ARGUMENTBAD;
        // For a final step this sends a command, and the one-byte reply changes length to 1. That
        // is why length is set back to 8 before the next call.
        EXPECT_EQ(c.call(key, nullptr, 0, out.data(), &length), noInput) << c.what;
        length = 8;
        // A valid pointer with count 0 is accepted by the non-final steps as well; it is the null
        // pointer that they refuse.
        EXPECT_EQ(c.call(key, input.data(), 0, out.data(), &length), cosret::OK) << c.what;
        const std::string handlesOnly =
            "80 " + hexOf({c.ins}) + " 00 00 00 00 06 00 01 00 02 00 03";
        EXPECT_EQ(sent().back(), handlesOnly + (c.le.empty() ? "" : " 00 00")) << c.what;
        // A final step has sent both the null and the empty input, the others only the empty one.
        EXPECT_EQ(script().requestCount(), final ? 2u : 1u) << c.what;
        length = 8;
    }
}

// The size query is a full exchange: the input is sent and the reply used only for its length.
// Nothing is kept on the host for the second call, which sends the same command again, so a query
// costs as much as the step itself.
TEST_F(SKFKeyTest, CipherSizeQueryRepeatsTheStepOnTheKey) {
    script().setDefault(KeyAnswer::reply(counting(24, 1)));
    const Bytes input = counting(24);
    unsigned long length = 0;
    ASSERT_EQ(key.encrypt(device, &ctx, 1, 2, 3, input.data(), 24, nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 24u);
    Bytes out(24);
    ASSERT_EQ(key.encrypt(device, &ctx, 1, 2, 3, input.data(), 24, out.data(), &length),
              cosret::OK);
    EXPECT_EQ(out, counting(24, 1));
    EXPECT_EQ(script().requestCount(), 2u);
    EXPECT_EQ(sent().at(0), sent().at(1));

    // One byte short: BUFFER_TOO_SMALL, the length as the caller gave it, nothing copied.
    Bytes small(23, 0xEE);
    length = 23;
    EXPECT_EQ(key.encryptUpdate(device, &ctx, 1, 2, 3, input.data(), 24, small.data(), &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 23u);
    EXPECT_EQ(small, Bytes(23, 0xEE));
}

TEST_F(SKFKeyTest, CipherStepFailuresLeaveTheOutputAlone) {
    // Eight bytes of data arrive along with a refusing status. They would fit the buffer, but the
    // status is judged first and they are dropped.
    script().setDefault(KeyAnswer::reply(counting(8), 0x6A80));
    const Bytes input = counting(8);
    Bytes out(8, 0xEE);
    unsigned long length = 8;
    EXPECT_EQ(key.decrypt(device, &ctx, 1, 2, 3, input.data(), 8, out.data(), &length),
              RecvParser_SKF::receiveData2COSRet(0x6A80));
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(out, Bytes(8, 0xEE));
}

TEST_F(SKFKeyTest, SessionOperationsOnEveryKeyClass) {
    SKFAPI_SKFKey hidKey{&hid};
    SKFAPI_SKFSPIKey spiKey{&spi};
    for (SKFAPI* k : std::initializer_list<SKFAPI*>{&hidKey, &spiKey, &key}) {
        // Clears the record of the previous key, so that at(0) below is the command of the key
        // being tested.
        script().reset();
        script().push(KeyAnswer::reply({0x00, 0x09}));
        unsigned short handle = 0;
        ASSERT_EQ(k->setSymmKey(device, &ctx, 1, 2, 0x401, kKey16.data(), 16, &handle), cosret::OK);
        EXPECT_EQ(handle, 9);
        // 4 bytes of command header, 3 of Lc, 24 of data and 2 of Le make 33, the layout spelled
        // out in the setSymmKey test above.
        EXPECT_EQ(script().requests().at(0).apdu.size(), 4u + 3u + 24u + 2u);
    }
}

}  // namespace
