/*
 * Drives the key export, key import and RSA operations of three key classes against a scripted
 * transport, and compares both the APDUs they send and the results they hand back. A parameterised
 * fixture builds a key from the member table; a test pushes an answer into the script, calls the
 * key and then reads the recorded requests. The answer has to be pushed before the call that
 * consumes it. One command table serves both the exact-bytes test and the test without a
 * transport, while the other tests look at reply parsing, output buffers and refused arguments.
 */
#include <cstring>
#include <functional>
#include <memory>

#include "COSAPI/skf/SKFAPI_SKFKeys2.h"
#include "tests/keys/SKFRsaTestSupport.h"

// Key export and import and the RSA commands on the TF-card, serial and UART-in-USB keys.
namespace {

using namespace skftest;
using namespace skfrsa;

using Api = SKFAPI;
// A key on its transport, or on none when `bare`.
using RsaMakeKey = std::function<std::unique_ptr<Api>(Transports&, bool bare)>;

struct RsaMember {
    const char* name;
    RsaMakeKey make;
};

// The classes take different transport types, so each row picks its own member of `Transports` and
// returns the key through the common base. An attached key gets a pointer into `t`, so `t` has to
// outlive it.
std::vector<RsaMember> rsaMembers() {
    return {
        {"Talven",
         [](Transports& t, bool bare) {
             return std::make_unique<SKFAPI_5813Talven>(bare ? nullptr : &t.talven);
         }},
        {"Serial",
         [](Transports& t, bool bare) {
             return std::make_unique<SKFAPI_SKFSerial>(bare ? nullptr : &t.serial);
         }},
        {"UartUKey",
         [](Transports& t, bool bare) {
             return std::make_unique<SKFAPI_SKFUartUKey>(bare ? nullptr : &t.wbf);
         }},
    };
}

// Fill value for outputs before a call: a byte that still reads 0xEE afterwards was not written.
// The expected keys therefore start with other values, such as 0x21 or 0x31.
constexpr uint8_t kUntouched = 0xEE;
constexpr unsigned int kSM4ECB = 0x401;

class SKFMemberRsaTest : public KeyTest, public ::testing::WithParamInterface<RsaMember> {
  protected:
    void SetUp() override {
        KeyTest::SetUp();
        key = GetParam().make(transports, false);
    }

    // Declared before `key` because members are destroyed in reverse order: the key goes first,
    // and its transport pointer stays valid for its whole life.
    Transports transports;
    std::unique_ptr<Api> key;
};

using RsaRun = std::function<COSAPI_RET(Api&, void*, const _cosDeviceContext*)>;

// `run` makes the call with its arguments built in, `reply` is the body the script answers with,
// and `apdu` is the complete command expected. The reply must be one the operation accepts, since
// the exact-bytes test demands OK.
struct RsaCommandCase {
    const char* name;
    RsaRun run;
    Bytes reply;
    Bytes apdu;
};

// A private-key record whose every byte tells its offset in the record.
_COSAPI_SKF_RSAPRIVATEKEYBLOB patternRecord(unsigned int bits) {
    _COSAPI_SKF_RSAPRIVATEKEYBLOB record;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&record);
    for (size_t i = 0; i < sizeof(record); ++i) {
        // Cut to eight bits: offset 8, where the modulus starts, gets 8 * 7 + 3 = 59, and offset
        // 40 gets 283 - 256 = 27. Neighbours differ, so a field taken one byte too early or late
        // does not match.
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    // Set after the loop, which has overwritten this field too. The bit length decides how much of
    // each number is sent, so it must be a real size.
    record.bitLength = bits;
    return record;
}

// Copies from `from` up to, but not including, `from + length`. Nothing checks the range, so the
// caller must know that it lies inside `bytes`.
Bytes slice(const Bytes& bytes, size_t from, size_t length) {
    return Bytes(bytes.begin() + static_cast<long>(from),
                 bytes.begin() + static_cast<long>(from + length));
}

// The lambdas capture their buffers by value because they run after this function has returned.
// The inputs start at different values, so one sent in place of another fails the comparison.
std::vector<RsaCommandCase> rsaCommandCases() {
    const Bytes wrapped = counting(20, 0x30);
    const Bytes eccWrapped = counting(101, 0x40);  // point 64, hash 32, cipher 5
    const Bytes symm = counting(16, 0x60);
    const Bytes pub = counting(132, 0x10);
    const Bytes pub2048 = counting(260, 0x20);
    const Bytes data = counting(32, 0x80);
    const Bytes signature = counting(256, 0x05);
    const Bytes pairWrapped = counting(16, 0xA0);
    const Bytes pair = counting(10, 0xB0);
    const Bytes alg = be32(kSM4ECB);
    const _COSAPI_SKF_RSAPRIVATEKEYBLOB record = patternRecord(1024);
    const Bytes recordBytes(reinterpret_cast<const uint8_t*>(&record),
                            reinterpret_cast<const uint8_t*>(&record) + sizeof(record));
    // Offsets of the record's fields: modulus 8, exponent 264, private exponent 268,
    // then the five 128-byte numbers from 524.
    Bytes wireRecord = concat(
        {slice(recordBytes, 8, 128), slice(recordBytes, 264, 4), slice(recordBytes, 268, 128)});
    // The stride is 128 because the record has room for 2048-bit keys, but a 1024-bit key uses
    // only 64 bytes of each number. Field 1 is read from 652 and field 4 from 1036; the result has
    // 128 + 4 + 128 + 5 * 64 = 580 bytes.
    for (size_t field = 0; field < 5; ++field) {
        wireRecord = concat({wireRecord, slice(recordBytes, 524 + 128 * field, 64)});
    }
    const Bytes handleAnswer = {0xAB, 0xCD};
    return {
        {"exportPublicKey",
         [](Api& k, void* d, const _cosDeviceContext* c) {
             // The reply announces 256 bits and brings 64 key bytes, which is an ECC key and fills
             // `out` exactly. The argument 1 after the handles is expected in the command next to
             // 0x88.
             unsigned char kind = 0;
             unsigned int bits = 0;
             unsigned char out[64];
             unsigned long length = sizeof(out);
             return k.exportPublicKey(d, c, kApp, kCon, 1, &kind, &bits, out, &length);
         },
         concat({be32(256), counting(64)}), rsaCommand(0x88, 1, 0, kHandles, {0x00, 0x00})},
        {"importSessionKey plain",
         [wrapped](Api& k, void* d, const _cosDeviceContext* c) {
             unsigned short handle = 0;
             return k.importSessionKey(d, c, kApp, kCon, kSM4ECB, 0, 256, wrapped.data(),
                                       wrapped.size(), &handle);
         },
         handleAnswer, rsaCommand(0xA0, 0, 0, concat({kHandles, alg, be32(20), wrapped}))},
        {"importSessionKey ECC",
         [eccWrapped](Api& k, void* d, const _cosDeviceContext* c) {
             // With 1 instead of 0 the blob is taken apart. Its length field counts all that
             // follows: 4 bytes of bit length, 96 of point and hash, 4 of cipher length and 5 of
             // cipher text, so 109. The cipher length is what remains of 101 after 96.
             unsigned short handle = 0;
             return k.importSessionKey(d, c, kApp, kCon, kSM4ECB, 1, 256, eccWrapped.data(),
                                       eccWrapped.size(), &handle);
         },
         handleAnswer,
         rsaCommand(0xA0, 0, 0,
                    concat({kHandles, alg, be32(109), be32(256), slice(eccWrapped, 0, 96), be32(5),
                            slice(eccWrapped, 96, 5)}))},
        {"importSymmKey",
         [symm](Api& k, void* d, const _cosDeviceContext* c) {
             // The key is preceded by its length in four bytes here, while setSymmKey below sends
             // the same 16 bytes without one.
             unsigned short handle = 0;
             return k.importSymmKey(d, c, kApp, kCon, kSM4ECB, symm.data(), symm.size(), &handle);
         },
         handleAnswer, rsaCommand(0xA2, 0, 0, concat({kHandles, alg, be32(16), symm}), {0, 2})},
        {"setSymmKey",
         [symm](Api& k, void* d, const _cosDeviceContext* c) {
             unsigned short handle = 0;
             return k.setSymmKey(d, c, kApp, kCon, kSM4ECB, symm.data(), symm.size(), &handle);
         },
         handleAnswer, rsaCommand(0x8C, 0, 0, concat({kHandles, alg, symm}), {0, 2})},
        {"genExtRSAKey",
         [](Api& k, void* d, const _cosDeviceContext* c) {
             // The size is sent as 04 00, which is 1024. The announced answer length 0x0484 is
             // 1156, the size of a 2048-bit pair, although a 1024-bit answer has only 580 bytes.
             _COSAPI_SKF_RSAPRIVATEKEYBLOB blob{};
             return k.genExtRSAKey(d, c, 1024, &blob);
         },
         counting(580), rsaCommand(0x52, 0, 0, {0x04, 0x00}, {0x04, 0x84})},
        {"genRSAKeyPair",
         [](Api& k, void* d, const _cosDeviceContext* c) {
             unsigned long length = 0;
             return k.genRSAKeyPair(d, c, kApp, kCon, 1024, nullptr, &length);
         },
         counting(132), rsaCommand(0x54, 0, 0, concat({kHandles, {0x04, 0x00}}), {0, 0})},
        {"importRSAKeyPair",
         [pairWrapped, pair](Api& k, void* d, const _cosDeviceContext* c) {
             return k.importRSAKeyPair(d, c, kApp, kCon, kSM4ECB, pairWrapped.data(), 16, 0x800,
                                       pair.data(), 10);
         },
         {},
         rsaCommand(0x56, 0, 0,
                    concat({kHandles, alg, be32(16), pairWrapped, be32(0x800), be32(10), pair}))},
        {"RSASignData",
         [data](Api& k, void* d, const _cosDeviceContext* c) {
             // Hash 4 is sent as 3 and the argument 5 as 2, whereas RSAVerify below sends its 0 as
             // 1. The data follows the handles without a length of its own.
             unsigned char out[128];
             unsigned long length = sizeof(out);
             return k.RSASignData(d, c, kApp, kCon, 5, 4, data.data(), data.size(), out, &length);
         },
         counting(128), rsaCommand(0x58, 2, 3, concat({kHandles, data}))},
        {"RSAVerify",
         [pub2048, data, signature](Api& k, void* d, const _cosDeviceContext* c) {
             // The two lengths differ in width: four bytes for the 32 data bytes, two bytes, 01
             // 00, for the 256 signature bytes.
             return k.RSAVerify(d, c, 0, 1, 2048, pub2048.data(), pub2048.size(), data.data(),
                                data.size(), signature.data(), signature.size());
         },
         {},
         rsaCommand(0x5E, 1, 1,
                    concat({be32(2048), pub2048, be32(32), data, {0x01, 0x00}, signature}))},
        {"RSAExportSessionKey",
         [pub](Api& k, void* d, const _cosDeviceContext* c) {
             // The reply has 130 bytes, the new handle in the first two and the wrapped key behind
             // it, so 128 bytes of output are enough.
             unsigned char out[128];
             unsigned long length = sizeof(out);
             unsigned short handle = 0;
             return k.RSAExportSessionKey(d, c, kApp, kCon, kSM4ECB, 1024, pub.data(), pub.size(),
                                          out, &length, &handle);
         },
         concat({{0x00, 0x07}, counting(128)}),
         rsaCommand(0x5A, 0, 0, concat({kHandles, alg, be32(1024), pub}))},
        {"RSAExportSessionKeyEx",
         [pub](Api& k, void* d, const _cosDeviceContext* c) {
             unsigned long length = 0;
             return k.RSAExportSessionKeyEx(d, c, kApp, kCon, 7, 1024, pub.data(), pub.size(),
                                            nullptr, &length);
         },
         counting(128),
         rsaCommand(0x5C, 0, 0, concat({kHandles, {0x00, 0x07}, be32(1024), pub}), {0x00, 0x80})},
        {"extRSAPubKeyOperation",
         [pub, data](Api& k, void* d, const _cosDeviceContext* c) {
             unsigned long length = 0;
             return k.extRSAPubKeyOperation(d, c, 1024, pub.data(), pub.size(), data.data(),
                                            data.size(), nullptr, &length);
         },
         counting(128), rsaCommand(0x60, 0, 0, concat({be32(1024), pub, be32(32), data}))},
        {"extRSAPriKeyOperation",
         [record, data](Api& k, void* d, const _cosDeviceContext* c) {
             // The command carries a shortened record, not its memory image: 1164 bytes shrink to
             // 580, and the algorithm id is not sent at all.
             _COSAPI_SKF_RSAPRIVATEKEYBLOB blob = record;
             unsigned long length = 0;
             return k.extRSAPriKeyOperation(d, c, &blob, data.data(), data.size(), nullptr,
                                            &length);
         },
         counting(128), rsaCommand(0x62, 0, 0, concat({be32(1024), wireRecord, be32(32), data}))},
    };
}

TEST_P(SKFMemberRsaTest, EveryOperationSendsItsExactBytes) {
    for (const RsaCommandCase& c : rsaCommandCases()) {
        // Emptied for each case, so comparing with a one-element list also proves that the
        // operation sent exactly one command.
        script().reset();
        script().push(KeyAnswer::reply(c.reply));
        EXPECT_EQ(c.run(*key, device, &ctx), cosret::OK) << c.name;
        EXPECT_EQ(sent(), std::vector<std::string>{hexOf(c.apdu)}) << c.name;
    }
}

// The bare key gets the same arguments that succeed in the test above, so the refusal comes from
// the null transport. No answer is pushed, as no request may reach the script.
TEST_P(SKFMemberRsaTest, WithoutTransportNothingIsSent) {
    const std::unique_ptr<Api> bare = GetParam().make(transports, true);
    for (const RsaCommandCase& c : rsaCommandCases()) {
        EXPECT_EQ(c.run(*bare, device, &ctx), cosret::BASEAPI_INVALID) << c.name;
    }
    EXPECT_EQ(script().requestCount(), 0u);
}

TEST_P(SKFMemberRsaTest, PrivateKeyCommandCarriesTheRecordBeforeTheInput) {
    const Bytes input = counting(16);
    _COSAPI_SKF_RSAPRIVATEKEYBLOB blob = patternRecord(1024);
    script().push(KeyAnswer::reply(counting(128)));
    unsigned long length = 0;
    ASSERT_EQ(key->extRSAPriKeyOperation(device, &ctx, &blob, input.data(), input.size(), nullptr,
                                         &length),
              cosret::OK);
    const Bytes apdu = script().requests().at(0).apdu;
    // Header (7), bit length, the 580-byte record and the input length: 588 bytes.
    ASSERT_EQ(apdu.size(), 7u + 588 + 16);
    // Behind the 7 header bytes come 4 bytes of bit length and 580 of record, which puts the input
    // length at 591 and the input at 595. The total of 611 leaves no room for trailing bytes.
    EXPECT_EQ(slice(apdu, 7 + 584, 4), be32(16));
    EXPECT_EQ(slice(apdu, 7 + 588, 16), input);
    EXPECT_EQ(length, 128u);
}

struct PublicKeyCase {
    unsigned int bits;
    size_t keyBytes;
    int kind;  // -1: refused as neither kind
};

TEST_P(SKFMemberRsaTest, ExportedPublicKeyIsEccRsaOrNeither) {
    // An ECC key has bits / 4 bytes, an RSA key bits / 8 + 4. So 1024 bits with 132 bytes is RSA,
    // while 128 bytes fit neither 256 nor 132. For 0xFFFFFFFF, rounding up as (bits + 7) / 8 in 32
    // bits would wrap to 0 and let 4 bytes pass as RSA; that row demands a refusal.
    const PublicKeyCase cases[] = {
        {256, 64, 1},    {1024, 132, 0},       {2048, 260, 0}, {512, 128, 1},
        {32, 8, 1},      {28, 7, 1},           {256, 65, -1},  {1024, 128, -1},
        {2048, 256, -1}, {0xFFFFFFFFu, 4, -1}, {1024, 0, -1},
    };
    for (const PublicKeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.keyBytes << " bytes");
        script().reset();
        const Bytes keyBytes = counting(c.keyBytes, 0x21);
        script().push(KeyAnswer::reply(concat({be32(c.bits), keyBytes})));
        unsigned char kind = kUntouched;
        unsigned int bits = 0;
        // Larger than the longest key in the table, 260 bytes, so there is a byte behind each key
        // that must stay untouched.
        Bytes out(300, kUntouched);
        unsigned long length = out.size();
        const COSAPI_RET ret =
            key->exportPublicKey(device, &ctx, kApp, kCon, 0, &kind, &bits, out.data(), &length);
        // The bit length is reported even when the reply is then refused. Kind, length and buffer
        // may change only once the key has been recognised.
        EXPECT_EQ(bits, c.bits);
        if (c.kind < 0) {
            EXPECT_EQ(ret, cosret::RECEIVE_DATA_INVALID);
            EXPECT_EQ(kind, kUntouched);
            EXPECT_EQ(length, 300u);
            EXPECT_EQ(out[0], kUntouched);
            continue;
        }
        ASSERT_EQ(ret, cosret::OK);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(length, c.keyBytes);
        EXPECT_EQ(slice(out, 0, c.keyBytes), keyBytes);
        EXPECT_EQ(out[c.keyBytes], kUntouched);
    }
}

TEST_P(SKFMemberRsaTest, ShortBufferStillGetsBitLengthKindAndHandle) {
    const Bytes rsaKey = counting(132, 0x31);
    Bytes out(200, kUntouched);
    // Each round makes both calls, first with a null output, which asks for the size, then with a
    // buffer one byte short. Bit length, kind and handle must arrive either way.
    for (bool sizeQuery : {true, false}) {
        script().push(KeyAnswer::reply(concat({be32(1024), rsaKey})));
        unsigned char kind = kUntouched;
        unsigned int bits = 0;
        unsigned long length = 131;
        const COSAPI_RET ret = key->exportPublicKey(device, &ctx, kApp, kCon, 1, &kind, &bits,
                                                    sizeQuery ? nullptr : out.data(), &length);
        EXPECT_EQ(ret, sizeQuery ? cosret::OK : cosret::BUFFER_TOO_SMALL);
        EXPECT_EQ(bits, 1024u);
        EXPECT_EQ(kind, 0);
        // The size query ignores the incoming 131 and reports 132. A short buffer leaves the
        // length at 131, so the error does not tell the caller the size needed.
        EXPECT_EQ(length, sizeQuery ? 132u : 131u);

        script().push(KeyAnswer::reply(concat({{0x12, 0x07}, counting(128)})));
        unsigned short handle = 0;
        length = 127;
        const Bytes pub = counting(132);
        EXPECT_EQ(key->RSAExportSessionKey(device, &ctx, kApp, kCon, kSM4ECB, 1024, pub.data(),
                                           pub.size(), sizeQuery ? nullptr : out.data(), &length,
                                           &handle),
                  sizeQuery ? cosret::OK : cosret::BUFFER_TOO_SMALL);
        EXPECT_EQ(handle, 0x1207);
        EXPECT_EQ(length, sizeQuery ? 128u : 127u);
    }
    // Checked after both rounds: a copy cut to the 131 or 127 bytes available would have changed
    // this byte.
    EXPECT_EQ(out[0], kUntouched);
}

TEST_P(SKFMemberRsaTest, GeneratedKeyPairFillsTheRecord) {
    // `n` is the byte length of the modulus, `h` that of each of the five shorter numbers. A reply
    // has n + 4 + n + 5 * h bytes, which gives 580 and 1156.
    struct Size {
        unsigned short bits;
        size_t n;
        size_t h;
        size_t replyLength;
    };
    for (const Size& s : {Size{1024, 128, 64, 580}, Size{2048, 256, 128, 1156}}) {
        SCOPED_TRACE(s.bits);
        script().reset();
        Bytes reply(s.replyLength);
        for (size_t i = 0; i < reply.size(); ++i) {
            reply[i] = static_cast<uint8_t>(i * 13 + 1);
        }
        script().push(KeyAnswer::reply(reply));
        _COSAPI_SKF_RSAPRIVATEKEYBLOB blob;
        std::memset(&blob, kUntouched, sizeof(blob));
        ASSERT_EQ(key->genExtRSAKey(device, &ctx, s.bits, &blob), cosret::OK);
        // The reply starts directly with the modulus, so the identifier and the bit length have to
        // be filled in by the host.
        EXPECT_EQ(blob.algorithmId, 0x00010000u);
        EXPECT_EQ(blob.bitLength, s.bits);
        const size_t n = s.n;
        const size_t h = s.h;
        EXPECT_EQ(Bytes(blob.modulus, blob.modulus + n), slice(reply, 0, n));
        EXPECT_EQ(Bytes(blob.publicExponent, blob.publicExponent + 4), slice(reply, n, 4));
        EXPECT_EQ(Bytes(blob.privateExponent, blob.privateExponent + n), slice(reply, n + 4, n));
        const unsigned char* crt[] = {blob.prime1, blob.prime2, blob.prime1Exponent,
                                      blob.prime2Exponent, blob.coefficient};
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(Bytes(crt[i], crt[i] + h), slice(reply, 2 * n + 4 + i * h, h)) << i;
            // A number sits at the start of its 128-byte field and the rest stays as it was. For
            // 2048 bits `h` is 128 and this compares two empty ranges.
            EXPECT_EQ(Bytes(crt[i] + h, crt[i] + 128), Bytes(128 - h, kUntouched)) << i;
        }
        EXPECT_EQ(Bytes(blob.modulus + n, blob.modulus + 256), Bytes(256 - n, kUntouched));
    }
}

TEST_P(SKFMemberRsaTest, TruncatedOrRefusedRepliesWriteNothing) {
    struct Case {
        const char* what;
        unsigned short bits;
        KeyAnswer answer;
        COSAPI_RET result;  // OK: whatever the key's refusal maps to
    };
    // The 1024-bit pair is complete but has the wrong size for 2048, so the check must follow the
    // requested bits. The refused case brings all 580 bytes along with its status: reading data
    // before status would fill the record.
    const Case cases[] = {
        {"1024 one byte short", 1024, KeyAnswer::reply(counting(579)),
         cosret::RECEIVE_DATA_INVALID},
        {"2048 one byte short", 2048, KeyAnswer::reply(counting(1155)),
         cosret::RECEIVE_DATA_INVALID},
        {"2048 with a 1024 pair", 2048, KeyAnswer::reply(counting(580)),
         cosret::RECEIVE_DATA_INVALID},
        {"empty", 1024, KeyAnswer::reply({}), cosret::RECEIVE_DATA_INVALID},
        {"refused", 1024, KeyAnswer::reply(counting(580), 0x6A82), cosret::OK},
    };
    for (const Case& c : cases) {
        script().reset();
        script().push(c.answer);
        _COSAPI_SKF_RSAPRIVATEKEYBLOB blob;
        std::memset(&blob, kUntouched, sizeof(blob));
        const COSAPI_RET ret = key->genExtRSAKey(device, &ctx, c.bits, &blob);
        if (c.result == cosret::OK) {
            EXPECT_NE(ret, cosret::OK) << c.what;
        } else {
            EXPECT_EQ(ret, c.result) << c.what;
        }
        // The whole record is compared, so the reply must be checked before even the identifier or
        // bit length is written.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&blob);
        EXPECT_EQ(Bytes(bytes, bytes + sizeof(blob)), Bytes(sizeof(blob), kUntouched)) << c.what;
    }
}

TEST_P(SKFMemberRsaTest, HandleRepliesShorterThanAHandleAreRefused) {
    const Bytes symm = counting(16);
    const Bytes pub = counting(132);
    using HandleRun = std::function<COSAPI_RET(unsigned short*)>;
    const std::pair<const char*, HandleRun> runs[] = {
        {"importSessionKey",
         [&](unsigned short* h) {
             return key->importSessionKey(device, &ctx, kApp, kCon, kSM4ECB, 0, 0, symm.data(), 16,
                                          h);
         }},
        {"importSymmKey",
         [&](unsigned short* h) {
             return key->importSymmKey(device, &ctx, kApp, kCon, kSM4ECB, symm.data(), 16, h);
         }},
        {"setSymmKey",
         [&](unsigned short* h) {
             return key->setSymmKey(device, &ctx, kApp, kCon, kSM4ECB, symm.data(), 16, h);
         }},
        {"RSAExportSessionKey",
         [&](unsigned short* h) {
             unsigned long length = 0;
             return key->RSAExportSessionKey(device, &ctx, kApp, kCon, kSM4ECB, 1024, pub.data(),
                                             pub.size(), nullptr, &length, h);
         }},
    };
    for (const auto& run : runs) {
        // Zero and one byte are the lengths too short for a handle. Longer replies are accepted:
        // below, 00 2A 99 gives 0x002A and the third byte does not count.
        for (const Bytes& reply : {Bytes{}, Bytes{0x01}}) {
            script().reset();
            script().push(KeyAnswer::reply(reply));
            unsigned short handle = 0xEEEE;
            EXPECT_EQ(run.second(&handle), cosret::RECEIVE_DATA_INVALID) << run.first;
            EXPECT_EQ(handle, 0xEEEE) << run.first;
        }
        script().reset();
        script().push(KeyAnswer::reply({0x00, 0x2A, 0x99}));
        unsigned short handle = 0;
        EXPECT_EQ(run.second(&handle), cosret::OK) << run.first;
        EXPECT_EQ(handle, 0x002A) << run.first;
    }
}

TEST_P(SKFMemberRsaTest, BadArgumentsSendNothing) {
    const Bytes bytes = counting(300);
    const unsigned char* b = bytes.data();
    _COSAPI_SKF_RSAPRIVATEKEYBLOB big = patternRecord(2049);
    _COSAPI_SKF_RSAPRIVATEKEYBLOB huge = patternRecord(0xFFFFFFFFu);
    _COSAPI_SKF_RSAPRIVATEKEYBLOB blob{};
    unsigned long length = 0;
    unsigned short handle = 0;
    unsigned int bits = 0;
    // Each row is aimed at the argument its label names. A null output with `length` 0 is not the
    // error, being the accepted size query. A 2048-bit signature has exactly 256 bytes, hence the
    // rows with 255 and 257.
    const std::pair<const char*, std::function<COSAPI_RET()>> cases[] = {
        {"genExtRSAKey 0", [&] { return key->genExtRSAKey(device, &ctx, 0, &blob); }},
        {"genExtRSAKey 2049", [&] { return key->genExtRSAKey(device, &ctx, 2049, &blob); }},
        {"genExtRSAKey 4096", [&] { return key->genExtRSAKey(device, &ctx, 4096, &blob); }},
        {"genExtRSAKey null", [&] { return key->genExtRSAKey(device, &ctx, 1024, nullptr); }},
        {"extRSAPriKeyOperation 2049",
         [&] { return key->extRSAPriKeyOperation(device, &ctx, &big, b, 16, nullptr, &length); }},
        {"extRSAPriKeyOperation huge",
         [&] { return key->extRSAPriKeyOperation(device, &ctx, &huge, b, 16, nullptr, &length); }},
        {"RSAVerify 255-byte signature",
         [&] { return key->RSAVerify(device, &ctx, 0, 1, 2048, b, 260, b, 32, b, 255); }},
        {"RSAVerify 257-byte signature",
         [&] { return key->RSAVerify(device, &ctx, 0, 1, 2048, b, 260, b, 32, b, 257); }},
        {"RSASignData hash 3",
         [&] { return key->RSASignData(device, &ctx, kApp, kCon, 0, 3, b, 32, nullptr, &length); }},
        {"importRSAKeyPair parameter 0",
         [&] { return key->importRSAKeyPair(device, &ctx, kApp, kCon, 1, b, 16, 0, b, 10); }},
        {"importRSAKeyPair no wrapped key",
         [&] { return key->importRSAKeyPair(device, &ctx, kApp, kCon, 1, nullptr, 16, 1, b, 10); }},
        {"importSessionKey ECC blob short of its point and hash",
         [&] {
             // Point and hash take 64 + 32 = 96 bytes, so 95 is the longest blob that cannot hold
             // them. Subtracting 96 unchecked would wrap to a huge cipher length.
             return key->importSessionKey(device, &ctx, kApp, kCon, 1, 1, 256, b, 95, &handle);
         }},
        {"importSymmKey no handle",
         [&] { return key->importSymmKey(device, &ctx, kApp, kCon, 1, b, 16, nullptr); }},
        {"setSymmKey no key",
         [&] { return key->setSymmKey(device, &ctx, kApp, kCon, 1, nullptr, 16, &handle); }},
        {"exportPublicKey no kind",
         [&] {
             return key->exportPublicKey(device, &ctx, kApp, kCon, 0, nullptr, &bits, nullptr,
                                         &length);
         }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second(), cosret::ARGUMENTBAD) << c.first;
    }
    EXPECT_EQ(script().requestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Members, SKFMemberRsaTest, ::testing::ValuesIn(rsaMembers()),
                         [](const ::testing::TestParamInfo<RsaMember>& info) {
                             // GoogleTest puts this string into the test name and accepts only
                             // letters, digits and underscores, so names in rsaMembers must keep
                             // to these and be unique.
                             return std::string(info.param.name);
                         });

}  // namespace
