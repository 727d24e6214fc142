/*
 * Runs the ECC operations of three key classes through their common SKFAPI interface, with a
 * scripted key at the other end. For each class the fixture builds a fresh key; a test queues a
 * reply, makes the call, and compares the command sent or the values written back. Shared
 * constants hold one ciphertext in two layouts, since the operations convert between the key's
 * layout and the caller's. Success, size queries, short buffers, malformed replies, refusing
 * status words and bad arguments are each checked for what they write and what they leave alone.
 */
#include <functional>
#include <memory>

#include "COSAPI/skf/SKFAPI_SKFKeys2.h"
#include "tests/keys/SKFTestSupport.h"

// ECC key pairs, signatures, wrapped session keys and key agreement on the TF-card,
// serial and UART-in-USB keys: the bytes each sends, and what each makes of the key's
// answers, whole, short or lying.
namespace {

using namespace skftest;

using EccMakeKey = std::function<std::unique_ptr<SKFAPI>(Transports&)>;

// The parameter carries a factory and not a key, because the parameter list is built outside any
// fixture, while a key needs the transports of the test that uses it.
struct EccMember {
    const char* name;
    EccMakeKey make;
};

// Each key only borrows the address of its transport, so the Transports object passed in must
// outlive the key returned.
std::vector<EccMember> eccMembers() {
    return {
        {"Talven", [](Transports& t) { return std::make_unique<SKFAPI_5813Talven>(&t.talven); }},
        {"Serial", [](Transports& t) { return std::make_unique<SKFAPI_SKFSerial>(&t.serial); }},
        {"UartUKey", [](Transports& t) { return std::make_unique<SKFAPI_SKFUartUKey>(&t.wbf); }},
    };
}

// The four bytes of the two handles all differ, so a swapped handle or a swapped byte order shows
// in the command.
constexpr unsigned short kEccApp = 0x0102;
constexpr unsigned short kEccCon = 0x0304;
// The two handles as every container command starts.
const Bytes kEccHandles{0x01, 0x02, 0x03, 0x04};

// Four bytes, high byte first: for 256 the shifts 24, 16, 8 and 0 give 00 00 01 00.
Bytes word(uint32_t value) {
    Bytes out(4);
    for (int i = 0; i < 4; ++i) {
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
    return out;
}

// CLA 80, P2 0, extended Lc, the data, then the Le when one is asked for.
Bytes ecc(uint8_t ins, uint8_t p1, const Bytes& data, int le) {
    // The fifth byte, zero, marks the extended form and the two after it hold the length. Eight
    // data bytes with Le 0 thus give 80 ins p1 00 00 00 08, the data, then 00 00.
    Bytes apdu =
        concat({{0x80, ins, p1, 0x00, 0x00},
                {static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())},
                data});
    // An Le of 0 is still written, as two zero bytes that ask for as much as the key has. A
    // negative value leaves the field out, for commands that return no data.
    if (le >= 0) {
        apdu.push_back(static_cast<uint8_t>(le >> 8));
        apdu.push_back(static_cast<uint8_t>(le));
    }
    return apdu;
}

// A 256-bit ciphertext: the key's form (bit length, point, hash, counted text) and the
// caller's (point, hash, text).
const Bytes kEccPoint = counting(64, 0x10);
const Bytes kEccHash = counting(32, 0x60);
const Bytes kEccText = counting(16, 0xA0);
const Bytes kSignature = counting(64, 0x20);
// The key's layout: 4 + 64 + 32 + 4 + 16 = 120 bytes.
const Bytes kWire = concat({word(256), kEccPoint, kEccHash, word(16), kEccText});
// The caller's layout of the same ciphertext: 64 + 32 + 16 = 112 bytes. It drops both four-byte
// fields, so the bit length travels as a separate value and the text length follows from the
// block's size.
const Bytes kBlock = concat({kEccPoint, kEccHash, kEccText});
const Bytes kPublic = counting(64, 0x80);
const Bytes kTemp = counting(64, 0xC0);
const Bytes kPrivate = counting(32, 0x40);

// Each test below runs once per key class, so an expectation written here has to hold for all
// three.
class SKFMemberEccTest : public KeyTest, public ::testing::WithParamInterface<EccMember> {
  protected:
    void SetUp() override {
        KeyTest::SetUp();
        key = GetParam().make(transports);
    }

    // Declared before the key so that it is destroyed after it, as the key keeps a pointer into
    // it.
    Transports transports;
    std::unique_ptr<SKFAPI> key;
    // What the operations write, preset so that a write shows.
    unsigned int bits = 7;
    unsigned int agreement = 7;
    unsigned short session = 7;
};

using Ctx = SKFAPI::Ctx;
using EccRun = std::function<COSAPI_RET(SKFAPI&, void*, Ctx, unsigned char*, unsigned long*)>;

// One successful call: the operation, the reply the key gives and the exact command expected. The
// last two arguments of run are the output buffer and its length, which operations without such
// output ignore.
struct SendCase {
    const char* name;
    EccRun run;
    Bytes reply;
    Bytes apdu;
};

// The replies are well formed, so each call has to succeed with exactly one command sent. Output
// values are only sinks here; the tests further down check them.
TEST_P(SKFMemberEccTest, EveryOperationSendsItsBytes) {
    const Bytes id8 = counting(8, 0x30);
    const Bytes id16 = counting(16, 0x30);
    const Bytes peer16 = counting(16, 0x50);
    const Bytes data = counting(20, 0x70);
    unsigned int b = 0;
    unsigned int a = 0;
    unsigned short s = 0;
    const std::
        vector<SendCase>
            cases =
                {
                    {"genECCKeyPair",
                     [&](SKFAPI& k, void* d, Ctx c, unsigned char* o, unsigned long* l) {
                         // The reply is the bare point, with no bit length in front, unlike the
                         // signature and ciphertext replies. Handles and bit length make 8 data
                         // bytes.
                         return k.genECCKeyPair(d, c, kEccApp, kEccCon, 256, o, l);
                     },
                     kEccPoint, ecc(0x70, 0, concat({kEccHandles, word(256)}), 0)},
                    {"importECCKeyPair",
                     [&](SKFAPI& k, void* d, Ctx c, unsigned char*, unsigned long*) {
                         // The caller's block is turned into the key's layout by putting the text
                         // length, 16, between hash and text. The expected bytes reuse kWire
                         // without its first word, since the bit length stands before it. In all
                         // 16 + 116 + 4 + 64 + 4 + 32 = 236 data bytes.
                         return k.importECCKeyPair(d, c, kEccApp, kEccCon, 1, 0x401, 256,
                                                   kBlock.data(), kBlock.size(), 256,
                                                   kPublic.data(), 64, kPrivate.data(), 32);
                     },
                     {},
                     ecc(0x72, 0,
                         concat({kEccHandles, word(1), word(0x401), word(256),
                                 Bytes(kWire.begin() + 4, kWire.end()), word(256), kPublic,
                                 word(32), kPrivate}),
                         -1)},
                    {"eccSignData type 1",
                     [&](SKFAPI& k, void* d, Ctx c, unsigned char* o, unsigned long* l) {
                         // The signature type goes into P1. The identifier is preceded by its
                         // length, but the data is not, as it runs to the end: 4 + 4 + 8 + 20 = 36
                         // data bytes.
                         return k.eccSignData(d, c, kEccApp, kEccCon, 1, id8.data(), 8, data.data(),
                                              20, &b, o, l);
                     },
                     concat({word(256), kSignature}),
                     ecc(0x74, 1, concat({kEccHandles, word(8), id8, data}), 0)},
                    {"eccSignData type 2 without an identifier",
                     [&](SKFAPI& k, void* d, Ctx c, unsigned char* o, unsigned long* l) {
                         // Type 2 sends neither an identifier nor its length, so the 8 passed
                         // beside the null pointer has no effect and does not make the call fail.
                         return k.eccSignData(d, c, kEccApp, kEccCon, 2, nullptr, 8, data.data(),
                                              20, &b, o, l);
                     },
                     concat({word(256), kSignature}), ecc(0x74, 2, concat({kEccHandles, data}), 0)},
                    {"eccSignData empty data",
                     [&](SKFAPI& k, void* d, Ctx c, unsigned char* o, unsigned long* l) {
                         // Empty data is accepted, and the command then holds just the two
                         // handles.
                         return k.eccSignData(d, c, kEccApp, kEccCon, 2, nullptr, 0, data.data(), 0,
                                              &b, o, l);
                     },
                     concat({word(256), kSignature}), ecc(0x74, 2, kEccHandles, 0)},
                    {"eccVerify",
                     [&](SKFAPI& k, void* d, Ctx c, unsigned char*, unsigned long*) {
                         // The caller supplies the public key, so no container handles are sent.
                         // The data is counted and the signature runs to the end: 4 + 64 + 4 + 20
                         // + 64 = 156 bytes. Nothing comes back, hence no Le.
                         return k.eccVerify(d, c, 256, kPublic.data(), 64, data.data(), 20,
                                            kSignature.data(), 64);
                     },
                     {},
                     ecc(0x76, 0, concat({word(256), kPublic, word(20), data, kSignature}), -1)},
                    {"eccVerify empty public key",
                     [&](SKFAPI& k, void* d, Ctx c, unsigned char*, unsigned long*) {
                         // A key length of 0 is not refused; the key bytes vanish from the command
                         // and the data's length follows the bit length directly.
                         return k.eccVerify(d, c, 256, kPublic.data(), 0, data.data(), 20,
                                            kSignature.data(), 64);
                     },
                     {},
                     ecc(0x76, 0, concat({word(256), word(20), data, kSignature}), -1)},
                    // The algorithm first, the trailing value behind the key bytes: 76 data bytes.
                    {"eccExportSessionKey",
                     [&](SKFAPI& k, void* d, Ctx c, unsigned char* o, unsigned long* l) {
                         // The reply is the ciphertext followed by a two-byte session key handle.
                         return k.eccExportSessionKey(d, c, kEccApp, kEccCon, 0x401, kPublic.data(),
                                                      64, 256, &b, o, l, &s);
                     },
                     concat({kWire, {0x00, 0x09}}),
                     ecc(0x78, 0, concat({kEccHandles, word(0x401), kPublic, word(256)}), 0)},
                    {"eccExportSessionKeyEx",
                     [&](SKFAPI& k, void* d, Ctx c, unsigned char* o, unsigned long* l) {
                         // Here the session key already has a handle, which is sent as two bytes,
                         // and the reply ends with the text. The bit length comes before the
                         // public key, not after it as in the command above: 4 + 2 + 4 + 64 = 74
                         // data bytes.
                         return k.eccExportSessionKeyEx(d, c, kEccApp, kEccCon, 0x0506, 256,
                                                        kPublic.data(), 64, &b, o, l);
                     },
                     kWire,
                     ecc(0x80, 0, concat({kEccHandles, {0x05, 0x06}, word(256), kPublic}), 0)},
                    {"extECCEncrypt",
                     [&](SKFAPI& k, void* d, Ctx c, unsigned char* o, unsigned long* l) {
                         return k.extECCEncrypt(d, c, 256, kPublic.data(), 64, data.data(), 20, &b,
                                                o, l);
                     },
                     kWire, ecc(0x7A, 0, concat({word(256), kPublic, word(20), data}), 0)},
                    // 4 + 32 + 64 + 32 + 4 + 16 = 152 data bytes.
                    {"extECCDecrypt",
                     [&](SKFAPI& k, void* d, Ctx c, unsigned char* o, unsigned long* l) {
                         // The block is split for the key: the text length 112 - 64 - 32 = 16 is
                         // worked out and inserted before the text. The plaintext comes back
                         // behind its own length.
                         return k.extECCDecrypt(d, c, 256, kPrivate.data(), 32, kBlock.data(), 112,
                                                o, l);
                     },
                     concat({word(3), {1, 2, 3}}),
                     ecc(0x7C,
                         0, concat({word(256), kPrivate, kEccPoint, kEccHash, word(16), kEccText}),
                         0)},
                    {"extECCSign",
                     [&](SKFAPI& k, void* d, Ctx c, unsigned char* o, unsigned long* l) {
                         // The signature comes back bare, without the bit length that eccSignData
                         // gets in front of it. The command holds 4 + 32 + 4 + 20 = 60 data bytes.
                         return k.extECCSign(d, c, 256, kPrivate.data(), 32, data.data(), 20, o, l);
                     },
                     kSignature, ecc(0x7E, 0, concat({word(256), kPrivate, word(20), data}), 0)},
                    // 2 + 2 + 4 + 4 + 8 = 20 data bytes.
                    {"generateAgreementDataWithECC",
                     [&](SKFAPI& k, void* d, Ctx c, unsigned char* o, unsigned long* l) {
                         // The reply holds a bit length, the temporary point and a four-byte
                         // agreement handle.
                         return k.generateAgreementDataWithECC(d, c, kEccApp, kEccCon, 0x401,
                                                               id8.data(), 8, &b, o, l, &a);
                     },
                     concat({word(256), kTemp, word(1)}),
                     ecc(0x82, 0, concat({kEccHandles, word(0x401), word(8), id8}), 0)},
                    // 8 + 4 + 64 + 4 + 64 + 4 + 16 + 4 + 16 = 184 data bytes.
                    {"generateAgreementDataAndKeyWithECC",
                     [&](SKFAPI& k, void* d, Ctx c, unsigned char* o, unsigned long* l) {
                         return k.generateAgreementDataAndKeyWithECC(
                             d, c, kEccApp, kEccCon, 0x401, 256, kPublic.data(), 64, 256,
                             kTemp.data(), 64, id16.data(), 16, peer16.data(), 16, &b, o, l, &s);
                     },
                     concat({word(256), kTemp, word(1)}),
                     ecc(0x84,
                         0, concat({kEccHandles, word(0x401), word(256), kPublic, word(256), kTemp, word(16), id16, word(16), peer16}),
                         0)},
                    {"generateKeyWithECC",
                     [&](SKFAPI& k, void* d, Ctx c, unsigned char*, unsigned long*) {
                         // The agreement handle goes out with all four bytes, unlike the two-byte
                         // container handles. The reply is a single word, so Le is 4: 8 + 4 + 64 +
                         // 4 + 64 + 4 + 16 = 164 is the length of the data.
                         return k.generateKeyWithECC(d, c, kEccApp, kEccCon, 0x01020007, 256,
                                                     kPublic.data(), 64, 256, kTemp.data(), 64,
                                                     peer16.data(), 16, &s);
                     },
                     word(5),
                     ecc(0x86, 0,
                         concat({kEccHandles, word(0x01020007), word(256), kPublic, word(256),
                                 kTemp, word(16), peer16}),
                         4)},
                };
    for (const SendCase& c : cases) {
        // Clears the record of sent commands, so that the single entry checked below belongs to
        // this case.
        script().reset();
        script().push(KeyAnswer::reply(c.reply));
        // Larger than the longest result in the table, the 112-byte cipher block, so no case fails
        // for lack of room.
        Bytes out(200);
        unsigned long length = out.size();
        EXPECT_EQ(c.run(*key, device, &ctx, out.data(), &length), cosret::OK) << c.name;
        ASSERT_EQ(sent().size(), 1u) << c.name;
        EXPECT_EQ(sent()[0], hexOf(c.apdu)) << c.name;
    }
}

TEST_P(SKFMemberEccTest, CipherBlocksComeOutWithTheirBitLengthAndHandle) {
    const Bytes reply = concat({kWire, {0x00, 0x09}});  // 4 + 64 + 32 + 4 + 16 + 2 = 122
    const auto exportKey = [&](unsigned char* out, unsigned long* length) {
        script().push(KeyAnswer::reply(reply));
        return key->eccExportSessionKey(device, &ctx, kEccApp, kEccCon, 0x401, kPublic.data(), 64,
                                        256, &bits, out, length, &session);
    };
    // One byte short of the 112 needed. The call leaves the buffer and the length 111 as they
    // were, without reporting the size needed, yet bit length and session handle are already
    // written.
    Bytes out(112, 0xEE);
    unsigned long length = 111;
    EXPECT_EQ(exportKey(out.data(), &length), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 111u);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(bits, 256u);
    EXPECT_EQ(session, 9);

    bits = session = 7;
    // A null buffer makes this a size query: the stale 111 in length does not matter and is
    // replaced by 112.
    EXPECT_EQ(exportKey(nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 112u);
    EXPECT_EQ(bits, 256u);
    EXPECT_EQ(session, 9);

    // The length from the size query is passed straight on, so a buffer of exactly the needed size
    // has to be enough.
    ASSERT_EQ(exportKey(out.data(), &length), cosret::OK);
    EXPECT_EQ(out, kBlock);
    EXPECT_EQ(script().requestCount(), 3u);  // the key did its work each time

    // The same ciphertext without a handle: 120 bytes give the same block.
    const std::vector<std::function<COSAPI_RET(unsigned char*, unsigned long*)>> noHandle = {
        [&](unsigned char* o, unsigned long* l) {
            return key->eccExportSessionKeyEx(device, &ctx, kEccApp, kEccCon, 3, 256,
                                              kPublic.data(), 64, &bits, o, l);
        },
        [&](unsigned char* o, unsigned long* l) {
            return key->extECCEncrypt(device, &ctx, 256, kPublic.data(), 64, kEccText.data(), 16,
                                      &bits, o, l);
        },
    };
    for (const auto& call : noHandle) {
        script().push(KeyAnswer::reply(kWire));
        Bytes block(112, 0xEE);
        length = 112;
        // Preset again, as the previous call already left 256 here and a missing write would go
        // unnoticed.
        bits = 7;
        ASSERT_EQ(call(block.data(), &length), cosret::OK);
        EXPECT_EQ(block, kBlock);
        EXPECT_EQ(length, 112u);
        EXPECT_EQ(bits, 256u);
    }
}

TEST_P(SKFMemberEccTest, AgreementRepliesGiveTheWholeHandle) {
    const Bytes id = counting(8, 0x30);
    // The argument is the last word of the reply, from which the handle is taken.
    const auto start = [&](uint32_t field, unsigned char* out, unsigned long* length) {
        script().push(KeyAnswer::reply(concat({word(256), kTemp, word(field)})));
        return key->generateAgreementDataWithECC(device, &ctx, kEccApp, kEccCon, 0x401, id.data(),
                                                 8, &bits, out, length, &agreement);
    };
    const auto answer = [&](uint32_t field, unsigned char* out, unsigned long* length) {
        script().push(KeyAnswer::reply(concat({word(256), kTemp, word(field)})));
        return key->generateAgreementDataAndKeyWithECC(
            device, &ctx, kEccApp, kEccCon, 0x401, 256, kPublic.data(), 64, 256, kTemp.data(), 64,
            id.data(), 8, id.data(), 8, &bits, out, length, &session);
    };
    Bytes out(64, 0xEE);
    unsigned long length = 64;
    // The agreement handle keeps its full 32 bits, so the upper half must survive.
    ASSERT_EQ(start(0x01020007, out.data(), &length), cosret::OK);
    EXPECT_EQ(agreement, 0x01020007u);
    EXPECT_EQ(out, kTemp);
    EXPECT_EQ(bits, 256u);
    // The same field in this reply is a session key handle of 16 bits: 0x00010005 gives 0x0005,
    // and the upper half is dropped without an error.
    ASSERT_EQ(answer(0x00010005, out.data(), &length), cosret::OK);
    EXPECT_EQ(session, 0x0005);

    // Size query and short buffer: bit length and handle written all the same.
    for (bool query : {true, false}) {
        // Handles and bit length are preset before each round, so values left from the calls above
        // cannot pass for fresh ones.
        bits = agreement = session = 7;
        Bytes room(64, 0xEE);
        // For the size query the length starts at 0, otherwise at 63, one byte less than the
        // point. Only the query updates it to 64; the short buffer leaves it at 63.
        length = query ? 0 : 63;
        EXPECT_EQ(start(0xA0B0C0D0, query ? nullptr : room.data(), &length),
                  query ? cosret::OK : cosret::BUFFER_TOO_SMALL);
        EXPECT_EQ(length, query ? 64u : 63u);
        EXPECT_EQ(agreement, 0xA0B0C0D0u);
        // Set again because the size query before has changed it to 64.
        length = query ? 0 : 63;
        EXPECT_EQ(answer(0xFFFF1234, query ? nullptr : room.data(), &length),
                  query ? cosret::OK : cosret::BUFFER_TOO_SMALL);
        EXPECT_EQ(length, query ? 64u : 63u);
        EXPECT_EQ(session, 0x1234);
        EXPECT_EQ(bits, 256u);
        EXPECT_EQ(room[0], 0xEE);
    }

    // The session key's handle: the low half of the first four bytes, whatever follows.
    for (const Bytes& reply :
         {Bytes{0x00, 0x00, 0x12, 0x34}, Bytes{0xAB, 0xCD, 0x12, 0x34, 0x99}}) {
        // The five-byte reply AB CD 12 34 99 gives 0x1234: the first two bytes are skipped and the
        // fifth is ignored, so a longer reply is not an error here.
        script().push(KeyAnswer::reply(reply));
        session = 7;
        ASSERT_EQ(key->generateKeyWithECC(device, &ctx, kEccApp, kEccCon, 1, 256, kPublic.data(),
                                          64, 256, kTemp.data(), 64, id.data(), 8, &session),
                  cosret::OK);
        EXPECT_EQ(session, 0x1234);
    }
}

// One reply and the outcome it must have, both with a buffer and as a size query. For a refused
// reply the length column holds the untouched 100 of the buffer run.
struct SizeCase {
    const char* what;
    std::function<COSAPI_RET(SKFAPI&, unsigned char*, unsigned long*)> run;
    Bytes reply;
    COSAPI_RET result;
    unsigned long length;  // afterwards, from a 100-byte buffer or a size query
    long from;             // where the result starts in the reply
};

// A point or signature takes a quarter of the bit length in bytes, rounded down: 256 gives 64, 258
// gives 64 and 255 gives 63. Halving after rounding to whole bytes would give 62 for 255, so that
// case fixes the order of the arithmetic.
TEST_P(SKFMemberEccTest, PointsAndSignaturesAreSizedByTheBitLength) {
    void* d = device;
    Ctx c = &ctx;
    const Bytes data = counting(20);
    const auto gen = [d, c](unsigned int b) {
        return [d, c, b](SKFAPI& k, unsigned char* o, unsigned long* l) {
            return k.genECCKeyPair(d, c, kEccApp, kEccCon, b, o, l);
        };
    };
    // The data is captured by value, so each returned call owns the bytes it passes on.
    const auto extSign = [d, c, data](unsigned int b) {
        return [d, c, b, data](SKFAPI& k, unsigned char* o, unsigned long* l) {
            return k.extECCSign(d, c, b, kPrivate.data(), 32, data.data(), 20, o, l);
        };
    };
    unsigned int* b = &bits;
    const auto sign = [d, c, data, b](SKFAPI& k, unsigned char* o, unsigned long* l) {
        return k.eccSignData(d, c, kEccApp, kEccCon, 2, nullptr, 0, data.data(), 20, b, o, l);
    };
    // The key pair reply must match the size exactly, so 65 bytes are refused. Signatures only
    // need enough bytes: 70 are accepted and the first 64 used. For eccSignData the size comes
    // from the reply's first word and the signature starts at offset 4.
    const std::vector<SizeCase> cases = {
        {"key pair 256", gen(256), counting(64), cosret::OK, 64, 0},
        {"key pair 256, 65 bytes", gen(256), counting(65), cosret::RECEIVE_DATA_INVALID, 100, 0},
        {"key pair 256, 63 bytes", gen(256), counting(63), cosret::RECEIVE_DATA_INVALID, 100, 0},
        {"key pair 258", gen(258), counting(64), cosret::OK, 64, 0},
        {"key pair 255", gen(255), counting(63), cosret::OK, 63, 0},
        {"external signature, 63 bytes", extSign(256), counting(63), cosret::RECEIVE_DATA_INVALID,
         100, 0},
        {"external signature, 70 bytes", extSign(256), counting(70), cosret::OK, 64, 0},
        {"external signature 255", extSign(255), counting(63), cosret::OK, 63, 0},
        {"signature", sign, concat({word(256), counting(64)}), cosret::OK, 64, 4},
        {"signature and more", sign, concat({word(256), counting(70)}), cosret::OK, 64, 4},
        {"signature 40 of 64", sign, concat({word(256), counting(40)}),
         cosret::RECEIVE_DATA_INVALID, 100, 4},
        {"signature without bit length",
         sign,
         {0x00, 0x00, 0x01},
         cosret::RECEIVE_DATA_INVALID,
         100,
         4},
    };
    for (const SizeCase& s : cases) {
        // The reply is checked the same way in a size query, so a short or malformed one fails
        // there too and does not yield a size.
        for (bool query : {false, true}) {
            SCOPED_TRACE(testing::Message() << s.what << (query ? ", size query" : ""));
            script().push(KeyAnswer::reply(s.reply));
            Bytes out(100, 0xEE);
            unsigned long length = query ? 0 : out.size();
            ASSERT_EQ(s.run(*key, query ? nullptr : out.data(), &length), s.result);
            // After a failure the length keeps what the caller put in, 0 for the query and 100 for
            // the buffer. After success both runs report the same size.
            EXPECT_EQ(length, s.result != cosret::OK && query ? 0u : s.length);
            if (s.result == cosret::OK && !query) {
                const long n = static_cast<long>(s.length);
                // Compares only the part the call reports as written, starting behind the bit
                // length where the reply has one.
                EXPECT_EQ(hexOf(Bytes(out.begin(), out.begin() + n)),
                          hexOf(Bytes(s.reply.begin() + s.from, s.reply.begin() + s.from + n)));
            }
            if (s.result != cosret::OK) {
                EXPECT_EQ(out[0], 0xEE);
            }
        }
    }
}

// The bit length is stored as soon as its four bytes are read, before the rest is measured. It
// therefore changes even when the signature turns out too short or the buffer too small, and
// callers cannot take a changed value as a sign of success.
TEST_P(SKFMemberEccTest, SignatureBitLengthIsWrittenBeforeItsLengthCheck) {
    const Bytes data = counting(20);
    const auto sign = [&](const Bytes& reply, unsigned char* out, unsigned long* length) {
        script().push(KeyAnswer::reply(reply));
        return key->eccSignData(device, &ctx, kEccApp, kEccCon, 2, nullptr, 0, data.data(), 20,
                                &bits, out, length);
    };
    Bytes out(64, 0xEE);
    unsigned long length = 64;
    // 256 bits need 64 signature bytes and only 40 follow, so the reply is refused although the
    // buffer is big enough.
    EXPECT_EQ(sign(concat({word(256), counting(40)}), out.data(), &length),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(bits, 256u);
    EXPECT_EQ(length, 64u);
    bits = 7;
    length = 63;
    EXPECT_EQ(sign(concat({word(256), kSignature}), out.data(), &length), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(bits, 256u);
    EXPECT_EQ(length, 63u);
    EXPECT_EQ(out[0], 0xEE);
}

// The shortest accepted size is given apart from the good reply, because some operations accept
// bytes beyond what they need.
struct ReplyCase {
    const char* what;
    std::function<COSAPI_RET(SKFAPI&, unsigned char*, unsigned long*)> run;
    Bytes good;
    size_t needed;  // every shorter reply is refused
    // Replies whose length fields claim too much. A text length of 0xFFFFFFFF added to the 104
    // bytes before the text wraps to 103 in 32 bits, which a plain sum would take for fitting;
    // such lengths have to be compared without overflow.
    std::vector<Bytes> lies;
};

// Whatever lengths a reply announces, nothing is read past it and the caller's buffer,
// length and handles stay as they were.
TEST_P(SKFMemberEccTest, ShortAndLyingRepliesAreRefused) {
    void* d = device;
    Ctx c = &ctx;
    unsigned int* b = &bits;
    unsigned int* a = &agreement;
    unsigned short* h = &session;
    const Bytes id = counting(8, 0x30);
    const Bytes exported = concat({kWire, {0x00, 0x09}});
    const Bytes agreed = concat({word(256), kTemp, word(0x01020007)});
    const std::vector<ReplyCase> cases = {
        {"session key",
         [=](SKFAPI& k, unsigned char* o, unsigned long* l) {
             return k.eccExportSessionKey(d, c, kEccApp, kEccCon, 0x401, kPublic.data(), 64, 256, b,
                                          o, l, h);
         },
         exported,
         122,
         {concat({word(256), kEccPoint, kEccHash, word(0xFFFFFFFF), kEccText, {0x00, 0x09}}),
          concat({word(0xFFFFFFFF), Bytes(exported.begin() + 4, exported.end())}),
          concat({word(0xFFFFFFFC), Bytes(exported.begin() + 4, exported.end())})}},
        {"session key again",
         [=](SKFAPI& k, unsigned char* o, unsigned long* l) {
             // One lie is off by a single byte, 17 announced with 16 present. The other, 1024
             // bits, claims a point of 256 bytes in a reply of 120.
             return k.eccExportSessionKeyEx(d, c, kEccApp, kEccCon, 3, 256, kPublic.data(), 64, b,
                                            o, l);
         },
         kWire,
         120,
         {concat({word(256), kEccPoint, kEccHash, word(17), kEccText}),
          concat({word(1024), Bytes(kWire.begin() + 4, kWire.end())})}},
        {"encryption",
         [=](SKFAPI& k, unsigned char* o, unsigned long* l) {
             return k.extECCEncrypt(d, c, 256, kPublic.data(), 64, kEccText.data(), 16, b, o, l);
         },
         kWire,
         120,
         {concat({word(256), kEccPoint, kEccHash, word(0x80000000), kEccText})}},
        {"decryption",
         [=](SKFAPI& k, unsigned char* o, unsigned long* l) {
             // The good reply announces 5 bytes and carries 16, so 4 + 5 = 9 bytes are enough and
             // the remainder is ignored. An announced 17 exceeds the 16 present and is refused.
             return k.extECCDecrypt(d, c, 256, kPrivate.data(), 32, kBlock.data(), 112, o, l);
         },
         concat({word(5), kEccText}),
         9,
         {concat({word(17), kEccText}), concat({word(0xFFFFFFFF), kEccText})}},
        {"external signature",
         [=](SKFAPI& k, unsigned char* o, unsigned long* l) {
             // The reply has no length field that could lie, so only shortened replies are tried.
             return k.extECCSign(d, c, 256, kPrivate.data(), 32, kEccText.data(), 16, o, l);
         },
         kSignature,
         64,
         {}},
        {"key pair",
         [=](SKFAPI& k, unsigned char* o, unsigned long* l) {
             // The point has to fill the reply exactly, so one extra byte is refused as well.
             return k.genECCKeyPair(d, c, kEccApp, kEccCon, 256, o, l);
         },
         kEccPoint,
         64,
         {concat({kEccPoint, {0x00}})}},
        {"signature",
         [=](SKFAPI& k, unsigned char* o, unsigned long* l) {
             return k.eccSignData(d, c, kEccApp, kEccCon, 1, id.data(), 8, id.data(), 8, b, o, l);
         },
         concat({word(256), kSignature}),
         68,
         {concat({word(0xFFFFFFFF), kSignature})}},
        {"agreement",
         [=](SKFAPI& k, unsigned char* o, unsigned long* l) {
             // A bit length of 512 claims a 128-byte point, but only 68 bytes follow the first
             // word. The good reply needs 4 + 64 + 4 = 72.
             return k.generateAgreementDataWithECC(d, c, kEccApp, kEccCon, 0x401, id.data(), 8, b,
                                                   o, l, a);
         },
         agreed,
         72,
         {concat({word(512), Bytes(agreed.begin() + 4, agreed.end())})}},
        {"agreement and key",
         [=](SKFAPI& k, unsigned char* o, unsigned long* l) {
             return k.generateAgreementDataAndKeyWithECC(d, c, kEccApp, kEccCon, 0x401, 256,
                                                         kPublic.data(), 64, 256, kTemp.data(), 64,
                                                         id.data(), 8, id.data(), 8, b, o, l, h);
         },
         agreed,
         72,
         {concat({word(0xFFFFFFFF), Bytes(agreed.begin() + 4, agreed.end())})}},
        {"agreed key",
         [=](SKFAPI& k, unsigned char*, unsigned long*) {
             // Only the four-byte handle is expected, so replies of 0 to 3 bytes are the ones
             // refused.
             return k.generateKeyWithECC(d, c, kEccApp, kEccCon, 1, 256, kPublic.data(), 64, 256,
                                         kTemp.data(), 64, id.data(), 8, h);
         },
         word(0x00010002),
         4,
         {}},
    };
    for (const ReplyCase& r : cases) {
        std::vector<Bytes> bad = r.lies;
        // Adds each shorter prefix of the good reply, from the empty one to one byte below the
        // needed size, so a cut inside any field is covered.
        for (size_t n = 0; n < r.needed; ++n) {
            bad.emplace_back(r.good.begin(), r.good.begin() + static_cast<long>(n));
        }
        for (const Bytes& reply : bad) {
            SCOPED_TRACE(testing::Message() << r.what << ": " << hexOf(reply));
            script().push(KeyAnswer::reply(reply));
            // The handles must keep this preset through a refused reply. The bit length is left
            // out of the checks on purpose, since it may already be stored when the rest is found
            // too short.
            agreement = session = 7;
            Bytes out(200, 0xEE);
            unsigned long length = out.size();
            EXPECT_EQ(r.run(*key, out.data(), &length), cosret::RECEIVE_DATA_INVALID);
            EXPECT_EQ(length, 200u);
            EXPECT_EQ(out[0], 0xEE);
            EXPECT_EQ(agreement, 7u);
            EXPECT_EQ(session, 7);
        }
        // The same call with the intact reply has to succeed, which shows that the refusals above
        // came from the replies and not from the arguments.
        script().push(KeyAnswer::reply(r.good));
        Bytes out(200);
        unsigned long length = out.size();
        EXPECT_EQ(r.run(*key, out.data(), &length), cosret::OK) << r.what;
    }
}

// A refusing status word: nothing written, not even the bit length or a handle.
TEST_P(SKFMemberEccTest, RefusedCommandsWriteNothing) {
    // The replies below carry complete, well-formed data beside the refusing status, so a call
    // that looked at the data before the status would write something.
    const Bytes id = counting(8, 0x30);
    script().push({KeyAnswer::reply(concat({kWire, {0x00, 0x09}}), 0x6A82),
                   KeyAnswer::reply(concat({word(256), kTemp, word(1)}), 0x6982),
                   KeyAnswer::reply(word(5), 0x6A82)});
    Bytes out(200, 0xEE);
    unsigned long length = out.size();
    EXPECT_NE(key->eccExportSessionKey(device, &ctx, kEccApp, kEccCon, 0x401, kPublic.data(), 64,
                                       256, &bits, out.data(), &length, &session),
              cosret::OK);
    // A size query this time: the refused command must leave the length at 200 and not report the
    // 64 bytes of the point.
    EXPECT_NE(key->generateAgreementDataWithECC(device, &ctx, kEccApp, kEccCon, 0x401, id.data(), 8,
                                                &bits, nullptr, &length, &agreement),
              cosret::OK);
    EXPECT_NE(key->generateKeyWithECC(device, &ctx, kEccApp, kEccCon, 1, 256, kPublic.data(), 64,
                                      256, kTemp.data(), 64, id.data(), 8, &session),
              cosret::OK);
    EXPECT_EQ(bits, 7u);
    EXPECT_EQ(session, 7);
    EXPECT_EQ(agreement, 7u);
    EXPECT_EQ(length, 200u);
    EXPECT_EQ(out[0], 0xEE);
}

// The calls fail on the one bad argument named in their case. Because the script is empty and must
// stay unused, these checks have to come before anything is sent.
TEST_P(SKFMemberEccTest, BadArgumentsAreRefusedUnsent) {
    // Stands in for any non-null input, but only 64 bytes lie behind it. Cases that name larger
    // sizes, such as 95 or 65536, therefore rely on being refused by length before the bytes are
    // read.
    const unsigned char* p = kPublic.data();
    // Together with the null output buffers this makes the calls size queries, which are valid in
    // themselves, so the output arguments are not what gets refused.
    unsigned long length = 0;
    unsigned int* b = &bits;
    unsigned short* h = &session;
    SKFAPI& k = *key;
    void* d = device;
    Ctx c = &ctx;
    struct Case {
        const char* what;
        std::function<COSAPI_RET()> run;
        COSAPI_RET result;
    };
    // A cipher block needs at least point and hash, 64 + 32 = 96 bytes, so 95 is refused. The
    // oversized private key is tried with a block of exactly 96, which leaves the key's 65536
    // bytes, one more than a two-byte length can hold, as the reason for DATA_LEN_ERROR.
    const std::vector<Case> cases = {
        {"key pair length", [&] { return k.genECCKeyPair(d, c, 1, 1, 256, nullptr, nullptr); },
         cosret::ARGUMENTBAD},
        {"import private key",
         [&] { return k.importECCKeyPair(d, c, 1, 1, 1, 1, 256, p, 112, 256, p, 64, nullptr, 0); },
         cosret::ARGUMENTBAD},
        {"import block",
         [&] { return k.importECCKeyPair(d, c, 1, 1, 1, 1, 256, nullptr, 0, 256, p, 64, p, 8); },
         cosret::ARGUMENTBAD},
        {"import block short of point and hash",
         [&] { return k.importECCKeyPair(d, c, 1, 1, 1, 1, 256, p, 95, 256, p, 64, p, 8); },
         cosret::ARGUMENTBAD},
        {"sign type 3",
         [&] { return k.eccSignData(d, c, 1, 1, 3, p, 8, p, 8, b, nullptr, &length); },
         cosret::ARGUMENTBAD},
        {"sign type 1 without identifier",
         [&] { return k.eccSignData(d, c, 1, 1, 1, nullptr, 0, p, 8, b, nullptr, &length); },
         cosret::ARGUMENTBAD},
        {"sign bit length",
         [&] { return k.eccSignData(d, c, 1, 1, 2, p, 8, p, 8, nullptr, nullptr, &length); },
         cosret::ARGUMENTBAD},
        {"verify signature", [&] { return k.eccVerify(d, c, 256, p, 64, p, 8, nullptr, 0); },
         cosret::ARGUMENTBAD},
        {"session key handle",
         [&] {
             // The buffer may be null for a size query, but the place for the session handle may
             // not, since the key creates a session key each time.
             return k.eccExportSessionKey(d, c, 1, 1, 1, p, 64, 256, b, nullptr, &length, nullptr);
         },
         cosret::ARGUMENTBAD},
        {"session key again public key",
         [&] {
             return k.eccExportSessionKeyEx(d, c, 1, 1, 1, 256, nullptr, 0, b, nullptr, &length);
         },
         cosret::ARGUMENTBAD},
        {"encrypt plain",
         [&] { return k.extECCEncrypt(d, c, 256, p, 64, nullptr, 0, b, nullptr, &length); },
         cosret::ARGUMENTBAD},
        {"decrypt block short of point and hash",
         [&] { return k.extECCDecrypt(d, c, 256, p, 32, p, 95, nullptr, &length); },
         cosret::ARGUMENTBAD},
        {"external sign private key",
         [&] { return k.extECCSign(d, c, 256, nullptr, 0, p, 8, nullptr, &length); },
         cosret::ARGUMENTBAD},
        // Refused before a byte of the private key is read.
        {"external sign private key of 64 KiB",
         [&] { return k.extECCSign(d, c, 256, p, 65536, p, 8, nullptr, &length); },
         cosret::DATA_LEN_ERROR},
        {"decrypt private key of 64 KiB",
         [&] { return k.extECCDecrypt(d, c, 256, p, 65536, p, 96, nullptr, &length); },
         cosret::DATA_LEN_ERROR},
        {"agreement identifier",
         [&] {
             // The identifier is required here, in contrast to signature type 2, which goes
             // without one.
             return k.generateAgreementDataWithECC(d, c, 1, 1, 1, nullptr, 0, b, nullptr, &length,
                                                   &agreement);
         },
         cosret::ARGUMENTBAD},
        {"agreement and key, sponsor's identifier",
         [&] {
             // The first identifier is valid and only the second is missing, so both must be
             // checked separately.
             return k.generateAgreementDataAndKeyWithECC(d, c, 1, 1, 1, 256, p, 64, 256, p, 64, p,
                                                         8, nullptr, 0, b, nullptr, &length, h);
         },
         cosret::ARGUMENTBAD},
        {"agreed key, temporary key",
         [&] { return k.generateKeyWithECC(d, c, 1, 1, 1, 256, p, 64, 256, nullptr, 0, p, 8, h); },
         cosret::ARGUMENTBAD},
    };
    for (const Case& x : cases) {
        EXPECT_EQ(x.run(), x.result) << x.what;
    }
    // Counted once for the whole table: not one of the calls may have reached the transport.
    EXPECT_EQ(script().requestCount(), 0u);
}

// Creates the whole set of tests once per key class.
INSTANTIATE_TEST_SUITE_P(Members, SKFMemberEccTest, ::testing::ValuesIn(eccMembers()),
                         [](const ::testing::TestParamInfo<EccMember>& info) {
                             // The name becomes part of the test's name, where only letters,
                             // digits and underscores are allowed, so entries of eccMembers must
                             // keep to these and be unique.
                             return std::string(info.param.name);
                         });

}  // namespace
