/*
 * Checks the cipher, digest and MAC session calls of three key classes by scripting the answers
 * and comparing the commands sent. Two tables carry most of the work: one pairs a call with its
 * exact APDU, the other lists the steps that return data, and it is run against different buffers,
 * replies and failures. Further tests fix the order of the checks, with the transport before the
 * arguments and the arguments before any sending. A subclass with narrower hash rules shows that
 * the digest calls consult overridable methods. Script and recorded requests are shared, so tests
 * reset them between cases.
 */
#include <functional>
#include <memory>
#include <typeinfo>

#include "COSAPI/protocol/RecvParser_SKF.h"
#include "COSAPI/skf/SKFAPI_SKFKeys2.h"
#include "tests/keys/SKFTestSupport.h"

// Cipher, digest and MAC sessions of the TF-card, serial and UART-in-USB keys: every
// command is one APDU, the key keeps the session, the host only lays out and hands out.
namespace {

using namespace skftest;

struct SessionMember {
    const char* name;
    // The flag is true for a key attached to its transport and false for one built with a null
    // pointer.
    std::function<std::unique_ptr<SKFAPI>(Transports&, bool)> make;
};

std::vector<SessionMember> sessionMembers() {
    return {
        {"Talven",
         [](Transports& t, bool with) {
             return std::make_unique<SKFAPI_5813Talven>(with ? &t.talven : nullptr);
         }},
        {"Serial",
         [](Transports& t, bool with) {
             return std::make_unique<SKFAPI_SKFSerial>(with ? &t.serial : nullptr);
         }},
        {"UartUKey",
         [](Transports& t, bool with) {
             return std::make_unique<SKFAPI_SKFUartUKey>(with ? &t.wbf : nullptr);
         }},
    };
}

using Call = std::function<COSAPI_RET(SKFAPI&, void*, const _cosDeviceContext*)>;
// A data-returning step with its input, into `out` of `*length` bytes.
using Step = std::function<COSAPI_RET(SKFAPI&, void*, const _cosDeviceContext*, unsigned char*,
                                      unsigned long*)>;

class SKFMemberSessionTest : public SKFKeyTest,
                             public ::testing::WithParamInterface<SessionMember> {
  protected:
    void SetUp() override {
        SKFKeyTest::SetUp();
        member = GetParam().make(transports, true);
    }

    Transports transports;
    std::unique_ptr<SKFAPI> member;
};

// These constants live as long as the program, so the tables below may hold raw pointers into
// them. The handles are the arguments 1, 2 and 3 of the calls, each sent as two bytes with the
// high byte first.
const Bytes kSessionIv = counting(16, 0x40);
const Bytes kData = counting(3, 0x61);
const Bytes kSessionHandles = {0x00, 0x01, 0x00, 0x02, 0x00, 0x03};

// Header, extended Lc and the data.
Bytes withData(uint8_t ins, uint8_t p2, const Bytes& data) {
    // The length is a zero byte followed by two bytes, high byte first: nine bytes of data give 00
    // 00 09. Empty data still gets its 00 00 00, and `data` must stay below 65536 bytes for the
    // size to fit.
    return concat({{0x80, ins, 0x00, p2, 0x00, static_cast<uint8_t>(data.size() >> 8),
                    static_cast<uint8_t>(data.size())},
                   data});
}

struct SessionExactCase {
    const char* what;
    Call run;
    Bytes apdu;
};

std::vector<SessionExactCase> sessionExactCases() {
    const Bytes id = counting(16, 0xA0);
    const Bytes publicKey = counting(64, 1);
    const unsigned char* data = kData.data();
    const unsigned char* iv = kSessionIv.data();
    // Every step that returns data gets a buffer of its own, large enough.
    auto out = std::make_shared<Bytes>(64);
    auto length = std::make_shared<unsigned long>(0);
    // Wraps a call that returns data. All wrapped calls share the one 64-byte buffer, which the
    // captured shared_ptr keeps alive after this function has returned. The length is set back to
    // 64 before each call because the previous one has left its reply length there.
    auto step = [out, length](auto op) {
        return [out, length, op](SKFAPI& k, void* d, const _cosDeviceContext* c) {
            *length = out->size();
            return op(k, d, c, out->data(), length.get());
        };
    };
    // Layout of the three init commands: handles, algorithm in four bytes, IV length in two, the
    // IV, then padding and the last argument in four bytes each. Without an IV that makes 20
    // bytes, with 16 bytes of IV 36.
    const Bytes startNoIv = concat({kSessionHandles,
                                    {0x00, 0x00, 0x04, 0x02},
                                    {0x00, 0x00},
                                    {0x00, 0x00, 0x00, 0x00},
                                    {0x00, 0x00, 0x00, 0x00}});
    const Bytes startIv16 = concat({kSessionHandles,
                                    {0x00, 0x00, 0x04, 0x02},
                                    {0x00, 0x10},
                                    kSessionIv,
                                    {0x00, 0x00, 0x00, 0x01},
                                    {0x00, 0x00, 0x00, 0x80}});
    return {
        {"encryptInit without IV",
         [](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             return k.encryptInit(d, c, 1, 2, 3, 0x402, nullptr, 0, 0, 0);
         },
         withData(0xA4, 0, startNoIv)},
        {"decryptInit IV 16, padding 7",
         [iv](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             // Padding is sent as a flag: 7 goes out as 1. The 128 behind it keeps its value,
             // 0x80.
             return k.decryptInit(d, c, 1, 2, 3, 0x402, iv, 16, 7, 128);
         },
         withData(0xAC, 0, startIv16)},
        {"macInit without IV",
         [](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             return k.macInit(d, c, 1, 2, 3, 0x402, nullptr, 0, 0, 0);
         },
         withData(0xBC, 0, startNoIv)},
        {"encrypt empty", step([data](SKFAPI& k, void* d, auto c, auto o, auto l) {
             // A zero length is accepted as long as the pointer is not null, and the command then
             // carries the handles alone. encrypt ends with two zero bytes behind the data, which
             // encryptUpdate and decrypt do not have.
             return k.encrypt(d, c, 1, 2, 3, data, 0, o, l);
         }),
         concat({withData(0xA6, 0, kSessionHandles), {0x00, 0x00}})},
        {"encrypt", step([data](SKFAPI& k, void* d, auto c, auto o, auto l) {
             return k.encrypt(d, c, 1, 2, 3, data, 3, o, l);
         }),
         concat({withData(0xA6, 0, concat({kSessionHandles, kData})), {0x00, 0x00}})},
        {"encryptUpdate", step([data](SKFAPI& k, void* d, auto c, auto o, auto l) {
             return k.encryptUpdate(d, c, 1, 2, 3, data, 3, o, l);
         }),
         withData(0xA8, 0, concat({kSessionHandles, kData}))},
        {"encryptFinal null", step([](SKFAPI& k, void* d, auto c, auto o, auto l) {
             return k.encryptFinal(d, c, 1, 2, 3, nullptr, 0, o, l);
         }),
         withData(0xAA, 0, kSessionHandles)},
        // Without input there is nothing to send, whatever the length says.
        {"encryptFinal null, length 5", step([](SKFAPI& k, void* d, auto c, auto o, auto l) {
             return k.encryptFinal(d, c, 1, 2, 3, nullptr, 5, o, l);
         }),
         withData(0xAA, 0, kSessionHandles)},
        {"encryptFinal empty", step([data](SKFAPI& k, void* d, auto c, auto o, auto l) {
             return k.encryptFinal(d, c, 1, 2, 3, data, 0, o, l);
         }),
         withData(0xAA, 0, kSessionHandles)},
        {"decrypt", step([data](SKFAPI& k, void* d, auto c, auto o, auto l) {
             return k.decrypt(d, c, 1, 2, 3, data, 3, o, l);
         }),
         withData(0xAE, 0, concat({kSessionHandles, kData}))},
        {"decryptUpdate", step([data](SKFAPI& k, void* d, auto c, auto o, auto l) {
             return k.decryptUpdate(d, c, 1, 2, 3, data, 3, o, l);
         }),
         withData(0xB0, 0, concat({kSessionHandles, kData}))},
        {"decryptFinal", step([data](SKFAPI& k, void* d, auto c, auto o, auto l) {
             return k.decryptFinal(d, c, 1, 2, 3, data, 3, o, l);
         }),
         withData(0xB2, 0, concat({kSessionHandles, kData}))},
        {"digestInit SHA-256",
         [](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             return k.digestInit(d, c, 4, 0, nullptr, 0, nullptr, 0);
         },
         withData(0xB4, 3, {})},
        {"digestInit key without identifier",
         [publicKey](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             // With a null identifier the public key is left out as well, whatever the length 16
             // says, and the body is empty. Only the hash number remains, in the last header byte.
             return k.digestInit(d, c, 2, 256, publicKey.data(), 64, nullptr, 16);
         },
         withData(0xB4, 2, {})},
        {"digestInit SM3 signer",
         [publicKey, id](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             // The full body has 4 bytes of bit length, 64 of key, 4 of identifier length and 16
             // of identifier, 88 in all.
             return k.digestInit(d, c, 1, 256, publicKey.data(), 64, id.data(), 16);
         },
         withData(0xB4, 1, concat({{0x00, 0x00, 0x01, 0x00}, publicKey, {0, 0, 0, 0x10}, id}))},
        {"digest SHA-1", step([data](SKFAPI& k, void* d, auto c, auto o, auto l) {
             // The hash number 2 does not appear in the command, whose parameters are both zero;
             // the host uses it for its own checks only.
             return k.digest(d, c, 2, data, 3, o, l);
         }),
         withData(0xB6, 0, kData)},
        {"digestUpdate empty",
         [data](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             // An empty update is still sent, with a zero length. Digest commands carry no
             // handles, unlike those for ciphers and MACs.
             return k.digestUpdate(d, c, data, 0);
         },
         withData(0xB8, 0, {})},
        {"digestFinal null", step([](SKFAPI& k, void* d, auto c, auto o, auto l) {
             return k.digestFinal(d, c, 1, nullptr, 0, o, l);
         }),
         withData(0xBA, 0, {})},
        {"digestFinal", step([data](SKFAPI& k, void* d, auto c, auto o, auto l) {
             return k.digestFinal(d, c, 4, data, 3, o, l);
         }),
         withData(0xBA, 0, kData)},
        {"mac empty", step([data](SKFAPI& k, void* d, auto c, auto o, auto l) {
             // mac and macFinal end with 00 10, asking for 16 bytes, while macUpdate returns
             // nothing and ends with its data.
             return k.mac(d, c, 1, 2, 3, data, 0, o, l);
         }),
         concat({withData(0xBE, 0, kSessionHandles), {0x00, 0x10}})},
        {"macUpdate",
         [data](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             return k.macUpdate(d, c, 1, 2, 3, data, 3);
         },
         withData(0xC0, 0, concat({kSessionHandles, kData}))},
        {"macFinal null", step([](SKFAPI& k, void* d, auto c, auto o, auto l) {
             return k.macFinal(d, c, 1, 2, 3, nullptr, 0, o, l);
         }),
         concat({withData(0xC2, 0, kSessionHandles), {0x00, 0x10}})},
        {"macFinal null, length 2", step([](SKFAPI& k, void* d, auto c, auto o, auto l) {
             return k.macFinal(d, c, 1, 2, 3, nullptr, 2, o, l);
         }),
         concat({withData(0xC2, 0, kSessionHandles), {0x00, 0x10}})},
        {"decryptFinal null, length 4", step([](SKFAPI& k, void* d, auto c, auto o, auto l) {
             return k.decryptFinal(d, c, 1, 2, 3, nullptr, 4, o, l);
         }),
         withData(0xB2, 0, kSessionHandles)},
        {"macFinal", step([data](SKFAPI& k, void* d, auto c, auto o, auto l) {
             return k.macFinal(d, c, 1, 2, 3, data, 3, o, l);
         }),
         concat({withData(0xC2, 0, concat({kSessionHandles, kData})), {0x00, 0x10}})},
        {"destroySessionKey",
         [](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             return k.destroySessionKey(d, c, 1, 2, 3);
         },
         concat({withData(0xC4, 0, kSessionHandles), {0x00, 0x00}})},
    };
}

TEST_P(SKFMemberSessionTest, EveryOperationSendsItsExactBytes) {
    for (const SessionExactCase& c : sessionExactCases()) {
        script().reset();
        // All cases get the same 16-byte answer. It fits the 64-byte buffer, and the calls without
        // an output must return OK despite the data they did not ask for.
        script().push(KeyAnswer::reply(counting(16, 0xC0)));
        EXPECT_EQ(c.run(*member, device, &ctx), cosret::OK) << c.what;
        // Asserted before the command is read, since at(0) throws on an empty list.
        ASSERT_EQ(script().requestCount(), 1u) << c.what;
        EXPECT_EQ(sent().at(0), hexOf(c.apdu)) << c.what;
    }
}

TEST_P(SKFMemberSessionTest, ArgumentRefusalsSendNothing) {
    const unsigned char* b = kData.data();
    unsigned char out[16];
    unsigned long length = sizeof(out);
    SKFAPI& k = *member;
    const Bytes bigIv(65536, 0x11);
    struct Case {
        const char* what;
        std::function<COSAPI_RET()> run;
        COSAPI_RET expected;
    };
    // A null IV is refused only when its length is not zero, as the init calls without IV above
    // succeed. encrypt, digest, mac and the update calls refuse null input even with length 0,
    // whereas the final calls accept it as no more input.
    const std::vector<Case> cases = {
        {"decryptInit IV null, length 16",
         [&] { return k.decryptInit(device, &ctx, 1, 2, 3, 0x402, nullptr, 16, 0, 0); },
         cosret::ARGUMENTBAD},
        {"encryptInit IV null, length 1",
         [&] { return k.encryptInit(device, &ctx, 1, 2, 3, 0x402, nullptr, 1, 0, 0); },
         cosret::ARGUMENTBAD},
        {"macInit IV null, length 16",
         [&] { return k.macInit(device, &ctx, 1, 2, 3, 0x402, nullptr, 16, 0, 0); },
         cosret::ARGUMENTBAD},
        // The IV length field holds 16 bits: a longer IV is not cut.
        {"encryptInit IV over 16 bits",
         [&] {
             // 65536 is the first size that does not fit: cut to 16 bits it would be sent as 0,
             // and the IV bytes would be read as the fields behind it.
             return k.encryptInit(device, &ctx, 1, 2, 3, 0x402, bigIv.data(), bigIv.size(), 0, 0);
         },
         cosret::DATA_LEN_ERROR},
        {"encrypt input null",
         [&] { return k.encrypt(device, &ctx, 1, 2, 3, nullptr, 0, out, &length); },
         cosret::ARGUMENTBAD},
        {"encrypt length null",
         [&] { return k.encrypt(device, &ctx, 1, 2, 3, b, 3, out, nullptr); }, cosret::ARGUMENTBAD},
        {"encryptUpdate input null",
         [&] { return k.encryptUpdate(device, &ctx, 1, 2, 3, nullptr, 3, out, &length); },
         cosret::ARGUMENTBAD},
        {"encryptFinal length null",
         [&] { return k.encryptFinal(device, &ctx, 1, 2, 3, b, 3, out, nullptr); },
         cosret::ARGUMENTBAD},
        {"decrypt length null",
         [&] { return k.decrypt(device, &ctx, 1, 2, 3, b, 3, out, nullptr); }, cosret::ARGUMENTBAD},
        {"decryptUpdate input null",
         [&] { return k.decryptUpdate(device, &ctx, 1, 2, 3, nullptr, 3, out, &length); },
         cosret::ARGUMENTBAD},
        {"decryptFinal length null",
         [&] { return k.decryptFinal(device, &ctx, 1, 2, 3, nullptr, 0, out, nullptr); },
         cosret::ARGUMENTBAD},
        {"digestInit hash 3",
         [&] { return k.digestInit(device, &ctx, 3, 0, nullptr, 0, nullptr, 0); },
         cosret::ARGUMENTBAD},
        {"digest data null", [&] { return k.digest(device, &ctx, 1, nullptr, 0, out, &length); },
         cosret::ARGUMENTBAD},
        {"digest length null", [&] { return k.digest(device, &ctx, 1, b, 3, out, nullptr); },
         cosret::ARGUMENTBAD},
        {"digest hash 3", [&] { return k.digest(device, &ctx, 3, b, 3, out, &length); },
         cosret::ARGUMENTBAD},
        {"digestUpdate data null", [&] { return k.digestUpdate(device, &ctx, nullptr, 0); },
         cosret::ARGUMENTBAD},
        {"digestFinal length null",
         [&] { return k.digestFinal(device, &ctx, 1, b, 3, out, nullptr); }, cosret::ARGUMENTBAD},
        {"digestFinal hash 8", [&] { return k.digestFinal(device, &ctx, 8, b, 3, out, &length); },
         cosret::ARGUMENTBAD},
        // A null last input with a length would hash bytes that are not there.
        {"digestFinal null data, length 5",
         [&] { return k.digestFinal(device, &ctx, 1, nullptr, 5, out, &length); },
         cosret::ARGUMENTBAD},
        {"mac data null", [&] { return k.mac(device, &ctx, 1, 2, 3, nullptr, 0, out, &length); },
         cosret::ARGUMENTBAD},
        {"mac length null", [&] { return k.mac(device, &ctx, 1, 2, 3, b, 3, out, nullptr); },
         cosret::ARGUMENTBAD},
        {"macUpdate data null", [&] { return k.macUpdate(device, &ctx, 1, 2, 3, nullptr, 0); },
         cosret::ARGUMENTBAD},
        {"macFinal length null",
         [&] { return k.macFinal(device, &ctx, 1, 2, 3, nullptr, 0, out, nullptr); },
         cosret::ARGUMENTBAD},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.expected) << c.what;
        // A refused call must leave the caller's length at 16. Checking it in each round ties a
        // change to the call that made it.
        EXPECT_EQ(length, sizeof(out)) << c.what;
    }
    EXPECT_EQ(script().requestCount(), 0u);
}

// The six cipher steps, digest, digest final, MAC and MAC final, each with its input.
std::vector<std::pair<const char*, Step>> dataSteps() {
    // The calls use this pointer without copying, which holds because kData is never destroyed
    // before the tests end. encryptFinal, digestFinal and macFinal run without input, decryptFinal
    // with it.
    const unsigned char* data = kData.data();
    return {
        {"encrypt", [data](SKFAPI& k, void* d, auto c, auto o,
                           auto l) { return k.encrypt(d, c, 1, 2, 3, data, 3, o, l); }},
        {"encryptUpdate", [data](SKFAPI& k, void* d, auto c, auto o,
                                 auto l) { return k.encryptUpdate(d, c, 1, 2, 3, data, 3, o, l); }},
        {"encryptFinal", [](SKFAPI& k, void* d, auto c, auto o,
                            auto l) { return k.encryptFinal(d, c, 1, 2, 3, nullptr, 0, o, l); }},
        {"decrypt", [data](SKFAPI& k, void* d, auto c, auto o,
                           auto l) { return k.decrypt(d, c, 1, 2, 3, data, 3, o, l); }},
        {"decryptUpdate", [data](SKFAPI& k, void* d, auto c, auto o,
                                 auto l) { return k.decryptUpdate(d, c, 1, 2, 3, data, 3, o, l); }},
        {"decryptFinal", [data](SKFAPI& k, void* d, auto c, auto o,
                                auto l) { return k.decryptFinal(d, c, 1, 2, 3, data, 3, o, l); }},
        {"digest", [data](SKFAPI& k, void* d, auto c, auto o,
                          auto l) { return k.digest(d, c, 1, data, 3, o, l); }},
        {"digestFinal", [](SKFAPI& k, void* d, auto c, auto o,
                           auto l) { return k.digestFinal(d, c, 1, nullptr, 0, o, l); }},
        {"mac", [data](SKFAPI& k, void* d, auto c, auto o,
                       auto l) { return k.mac(d, c, 1, 2, 3, data, 3, o, l); }},
        {"macFinal", [](SKFAPI& k, void* d, auto c, auto o,
                        auto l) { return k.macFinal(d, c, 1, 2, 3, nullptr, 0, o, l); }},
    };
}

// The length is the reply's, never one predicted from the block or hash length.
TEST_P(SKFMemberSessionTest, OutputsFollowTheReplyLength) {
    const Bytes five = counting(5, 0x31);
    // Five bytes match no digest or block size, so a length computed from the algorithm would
    // fail. The 4-byte buffer keeps its length 4 and its 0xEE filling, the 8-byte buffer ends with
    // length 5, and an empty reply is a success with length 0 and nothing written.
    const std::vector<HandOutCase> cases = {
        {"size query", five, false, 0, cosret::OK, 5, 0xEE},
        {"one byte short", five, true, 4, cosret::BUFFER_TOO_SMALL, 4, 0xEE},
        {"exact", five, true, 5, cosret::OK, 5, 0x31},
        {"roomy", five, true, 8, cosret::OK, 5, 0x31},
        {"empty reply", {}, true, 8, cosret::OK, 0, 0xEE},
    };
    for (const auto& [what, step] : dataSteps()) {
        SCOPED_TRACE(what);
        for (const HandOutCase& c : cases) {
            // `step` is a structured binding, which C++17 does not let a lambda capture by its
            // plain name, so it is bound to a reference of the same name. The lambda runs within
            // this iteration, while the pair still exists.
            expectHandOut(c, [this, &step = step](unsigned char* o, unsigned long* l) {
                return step(*member, device, &ctx, o, l);
            });
        }
    }
}

TEST_P(SKFMemberSessionTest, KeyRefusalsAndTransportFailuresLeaveTheOutputAlone) {
    // The refusal brings 8 bytes that would fit the buffer exactly, so an unchanged buffer proves
    // that the status is looked at before the data.
    for (const KeyAnswer& answer :
         {KeyAnswer::reply(counting(8), 0x6A80), KeyAnswer::fail(cosret::DEV_TIMEOUT)}) {
        for (const auto& [what, step] : dataSteps()) {
            script().reset();
            script().push(answer);
            Bytes out(8, 0xEE);
            unsigned long length = 8;
            // A transport failure has to reach the caller unchanged, while a refusal by the key is
            // translated from its status word by the parser.
            const COSAPI_RET expected = answer.failure != cosret::OK
                                            ? answer.failure
                                            : RecvParser_SKF::receiveData2COSRet(0x6A80);
            EXPECT_EQ(step(*member, device, &ctx, out.data(), &length), expected) << what;
            EXPECT_EQ(length, 8u) << what;
            EXPECT_EQ(out, Bytes(8, 0xEE)) << what;
        }
    }
    // destroySessionKey has no output and is not in the step table, so its refusal is checked
    // separately.
    script().reset();
    script().push(KeyAnswer::status(0x6A88));
    EXPECT_EQ(member->destroySessionKey(device, &ctx, 1, 2, 3),
              RecvParser_SKF::receiveData2COSRet(0x6A88));
}

TEST_P(SKFMemberSessionTest, WithoutTransportNothingElseIsChecked) {
    std::unique_ptr<SKFAPI> bare = GetParam().make(transports, false);
    SKFAPI& k = *bare;
    // Many of these arguments are bad as well: a null IV with length 16 and hash 3 give
    // ARGUMENTBAD on an attached key. BASEAPI_INVALID instead shows that the transport is tested
    // first, before a null length pointer could matter.
    const std::vector<COSAPI_RET> results = {
        k.encryptInit(device, &ctx, 1, 2, 3, 0, nullptr, 16, 0, 0),
        k.decryptInit(device, &ctx, 1, 2, 3, 0, nullptr, 16, 0, 0),
        k.macInit(device, &ctx, 1, 2, 3, 0, nullptr, 16, 0, 0),
        k.encrypt(device, &ctx, 1, 2, 3, nullptr, 0, nullptr, nullptr),
        k.decryptFinal(device, &ctx, 1, 2, 3, nullptr, 0, nullptr, nullptr),
        k.digestInit(device, &ctx, 3, 0, nullptr, 0, nullptr, 0),
        k.digest(device, &ctx, 3, nullptr, 0, nullptr, nullptr),
        k.digestUpdate(device, &ctx, nullptr, 0),
        k.digestFinal(device, &ctx, 3, nullptr, 5, nullptr, nullptr),
        k.mac(device, &ctx, 1, 2, 3, nullptr, 0, nullptr, nullptr),
        k.macUpdate(device, &ctx, 1, 2, 3, nullptr, 0),
        k.macFinal(device, &ctx, 1, 2, 3, nullptr, 0, nullptr, nullptr),
        k.destroySessionKey(device, &ctx, 1, 2, 3),
    };
    for (size_t i = 0; i < results.size(); ++i) {
        // The index is the only hint to the failing call: 0 is encryptInit, 5 digestInit and 12
        // destroySessionKey. Inserting a call shifts those behind it.
        EXPECT_EQ(results[i], cosret::BASEAPI_INVALID) << i;
    }
    EXPECT_EQ(script().requestCount(), 0u);
}

// A further subclass that narrows the hash checks of the operation table.
template <class Key>
class NarrowHashes : public Key {
  public:
    using Key::Key;
    // Refuses hash 2 and passes other values to the base class, so NOT_SUPPORTED from a digest
    // call can be traced to this override.
    COSAPI_RET checkHashAlg(unsigned int alg) override {
        return alg == 2 ? cosret::NOT_SUPPORTED : Key::checkHashAlg(alg);
    }
    // Fails for hash 4 only, a value that checkHashAlg above hands on to the base class. The
    // separate error code tells which of the two checks stopped a call.
    COSAPI_RET getAlgBlockLen(unsigned int alg, unsigned long* length) override {
        return alg == 4 ? cosret::CRYPTO_FAIL : Key::getAlgBlockLen(alg, length);
    }
};

// Builds the subclass on the given transport, so a request would be recorded if a check were
// passed over. The script is one shared instance and is reset first, because this helper runs
// several times within a test.
template <class Key, class Transport>
void expectTheTablesHashChecks(Transport* transport, void* device, const _cosDeviceContext* ctx) {
    SCOPED_TRACE(typeid(Key).name());
    NarrowHashes<Key> key(transport);
    const unsigned char* data = kData.data();
    unsigned char out[32];
    unsigned long length = sizeof(out);
    KeyScript& script = KeyScript::instance();
    script.reset();
    EXPECT_EQ(key.digestInit(device, ctx, 2, 0, nullptr, 0, nullptr, 0), cosret::NOT_SUPPORTED);
    EXPECT_EQ(key.digest(device, ctx, 2, data, 3, out, &length), cosret::NOT_SUPPORTED);
    EXPECT_EQ(key.digestFinal(device, ctx, 2, data, 3, out, &length), cosret::NOT_SUPPORTED);
    // The block length is asked for its verdict only, by the two operations that return data.
    EXPECT_EQ(key.digest(device, ctx, 4, data, 3, out, &length), cosret::CRYPTO_FAIL);
    // The block length is asked for even when the last call brings no input.
    EXPECT_EQ(key.digestFinal(device, ctx, 4, nullptr, 0, out, &length), cosret::CRYPTO_FAIL);
    EXPECT_EQ(length, sizeof(out));
    EXPECT_EQ(script.requestCount(), 0u);
    // digestInit does not ask for the block length, so hash 4 passes here although digest has just
    // failed with it. The answer is pushed only now, and the count of 1 confirms that the refused
    // calls sent nothing.
    script.push(KeyAnswer::reply());
    EXPECT_EQ(key.digestInit(device, ctx, 4, 0, nullptr, 0, nullptr, 0), cosret::OK);
    EXPECT_EQ(script.requestCount(), 1u);
}

// Uses the plain fixture and names the classes directly, because NarrowHashes derives from the
// concrete key type, which the factories of the member table hide behind a base pointer.
TEST_F(KeyTest, DigestsTakeTheirHashChecksFromTheOperationTable) {
    Transports transports;
    expectTheTablesHashChecks<SKFAPI_5813Talven>(&transports.talven, device, &ctx);
    expectTheTablesHashChecks<SKFAPI_SKFSerial>(&transports.serial, device, &ctx);
    expectTheTablesHashChecks<SKFAPI_SKFUartUKey>(&transports.wbf, device, &ctx);
}

// Each TEST_P of this fixture runs once per row of sessionMembers, so a key class added there gets
// all of these tests; the hash check test above needs its own line.
INSTANTIATE_TEST_SUITE_P(Members, SKFMemberSessionTest, ::testing::ValuesIn(sessionMembers()),
                         [](const ::testing::TestParamInfo<SessionMember>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
