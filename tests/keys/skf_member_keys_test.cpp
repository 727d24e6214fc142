/*
 * Runs one set of tests over three SKF key classes, with a table row per class saying how to build
 * the key and which transport, channel parameter, framing and command set its requests must carry.
 * A test pushes answers into script(), calls an operation on the key, then compares the return
 * code and the recorded requests with APDUs built here by sm4, cbcMac and pinKeyOf. Answers are
 * used in the order pushed, so an operation that first asks for a challenge needs that reply
 * pushed ahead of its status. Two last tests use the plain KeyTest fixture for behaviour that
 * belongs to the serial and TF-card keys alone.
 */
#include <cstring>
#include <functional>
#include <memory>

#include "COSAPI/skf/SKFAPI_SKFKeys2.h"
#include "tests/keys/SKFTestSupport.h"

// The TF-card, serial and UART-in-USB keys: the same commands as every smart key, each
// in its own transport, framing parameter and command set.
namespace {

using namespace skftest;

// One row of the parameter table. It holds functions instead of objects because the table is built
// before a fixture, and so its Transports, exists.
struct KeyMember {
    const char* name;
    // The bool chooses between a key wired to its transport (true) and one built on a null
    // transport pointer (false).
    std::function<std::unique_ptr<SKFAPI>(Transports&, bool)> make;
    std::function<const void*(Transports&)> transport;
    // What each command passes as its channel parameter.
    std::function<const CmdCryptParam*(Transports&)> channel;
    const char* framing;
    const char* cmdSet;
};

template <class Api, class Transport>
std::function<std::unique_ptr<SKFAPI>(Transports&, bool)> memberMaker(
    Transport Transports::*member) {
    // Only the pointer to member is captured. It is applied to the Transports passed in at call
    // time, so the key is wired to the running test's own instance.
    return [member](Transports& t, bool with) {
        return std::make_unique<Api>(with ? &(t.*member) : nullptr);
    };
}

template <class Transport>
std::function<const void*(Transports&)> transportOf(Transport Transports::*member) {
    // The address is returned as const void* so that three unrelated transport types can share one
    // signature and be compared with the recorded request.
    return [member](Transports& t) { return &(t.*member); };
}

std::vector<KeyMember> keyMembers() {
    // Talven and Serial share a command set and differ in framing, while UartUKey has its own
    // command set over the wbf transport. Only the serial row has a channel parameter, and its
    // lambda reads m_curCryptParam on each call, so it gives the pointer held at that moment.
    return {
        {"Talven", memberMaker<SKFAPI_5813Talven>(&Transports::talven),
         transportOf(&Transports::talven), [](Transports&) { return nullptr; }, "talven",
         "CMDSET_UKEYEX"},
        {"Serial", memberMaker<SKFAPI_SKFSerial>(&Transports::serial),
         transportOf(&Transports::serial),
         [](Transports& t) -> const CmdCryptParam* { return t.serial.m_curCryptParam; }, "serial",
         "CMDSET_UKEYEX"},
        {"UartUKey", memberMaker<SKFAPI_SKFUartUKey>(&Transports::wbf),
         transportOf(&Transports::wbf), [](Transports&) { return nullptr; }, "wbf",
         "CMDSET_UARTUKEYEX"},
    };
}

// A fixed challenge makes the cryptograms and MACs that depend on it predictable.
const Bytes kMemberChallenge = counting(8, 0x51);

// A PIN change or unlock as the key expects it, for application 0x1234.
Bytes memberPinChange(uint8_t ins, uint8_t p2, const std::string& authPin,
                      const std::string& newPin) {
    // The new PIN is zero-filled to 16 bytes, so its own length does not show in the command.
    Bytes block = bytesOf(newPin);
    block.resize(16, 0);
    // The plaintext is a length prefix (0x10, 0x00 for 16), the block, 0x80 and zeros: 2 + 16 + 1
    // + 13 = 32 bytes, two whole cipher blocks. The key comes from the authorising PIN, not from
    // the new one.
    const Bytes cryptogram =
        sm4("SM4-ECB", pinKeyOf(authPin), {}, concat({{0x10, 0x00}, block, {0x80}, Bytes(13, 0)}));
    // The length 0x26 is 38: 2 bytes of application id, 32 of cryptogram and 4 of MAC. The MAC is
    // counted here although it is computed afterwards, because the header is itself part of the
    // MAC input.
    const Bytes head = {0x84, ins, 0x00, p2, 0x00, 0x00, 0x26, 0x12, 0x34};
    // The MAC covers 9 + 32 bytes, then 0x80 and six zeros to reach 48, a multiple of 16. That
    // padding enters the MAC only and is not sent.
    const Bytes mac = cbcMac(pinKeyOf(authPin), kMemberChallenge,
                             concat({head, cryptogram, {0x80}, Bytes(6, 0)}));
    return concat({head, cryptogram, mac});
}

// Gives each test a fresh key of the member under test, wired to the fixture's own transports.
class SKFMemberKeyTest : public KeyTest, public ::testing::WithParamInterface<KeyMember> {
  protected:
    void SetUp() override {
        KeyTest::SetUp();
        transports.holdChannelKeys();
        key = GetParam().make(transports, true);
    }

    // Returns the APDUs recorded so far, oldest first. The list grows over a test unless the
    // script is reset, so callers index from a count they keep or check the size first.
    static std::vector<Bytes> apdus() {
        std::vector<Bytes> all;
        for (const KeyRequest& request : script().requests()) {
            all.push_back(request.apdu);
        }
        return all;
    }

    // Every request went to this member's transport in its framing and command set.
    void expectMemberFraming() {
        uint16_t sequence = 0;
        const std::vector<KeyRequest> requests = script().requests();
        for (size_t i = 0; i < requests.size(); ++i) {
            const KeyRequest& request = requests[i];
            EXPECT_EQ(request.op, keydouble::SendOp::Command) << i;
            EXPECT_EQ(request.transport, GetParam().transport(transports)) << i;
            EXPECT_EQ(request.device, device) << i;
            EXPECT_EQ(request.cmdSet, GetParam().cmdSet) << i;
            EXPECT_EQ(request.framing.kind, GetParam().framing) << i;
            // An address comparison: the key must hand over the transport's own parameter object,
            // or null for the two members without one.
            EXPECT_EQ(request.crypt, GetParam().channel(transports)) << i;
            EXPECT_FALSE(request.control) << i;
            expectSKFKeyFraming(request.framing);
            if (request.framing.kind == "talven") {
                EXPECT_EQ(request.framing.frameKind, 1136) << i;
                // Consecutive numbers: no two commands in a row share one.
                if (i > 0) {
                    // The first number is not checked, since only the step between neighbours
                    // matters. The cast makes 0xFFFF be followed by 0 instead of 65536, which a
                    // 16-bit field could not hold.
                    EXPECT_EQ(request.framing.sequence, static_cast<uint16_t>(sequence + 1)) << i;
                }
                sequence = request.framing.sequence;
            }
        }
    }

    // Declared before key, so it is destroyed after it and the transport pointer given to the key
    // stays valid for the key's whole life.
    Transports transports;
    std::unique_ptr<SKFAPI> key;
};

// One operation with the answers it consumes and the exact APDUs it must send, both in order.
// Where an operation needs a challenge, the challenge reply and the challenge command come first.
struct MemberCommandCase {
    const char* name;
    std::function<COSAPI_RET(SKFAPI&, void*, const _cosDeviceContext*)> run;
    std::vector<KeyAnswer> answers;
    std::vector<Bytes> apdus;
};

std::vector<MemberCommandCase> keyCommandCases() {
    // The case lambdas capture these locals by value, because they run after this function has
    // returned.
    const Bytes label = counting(32, 0x41);
    const Bytes auth = counting(16, 0x30);
    const Bytes current = counting(16, 0x20);
    const Bytes next = counting(16, 0x90);
    // A new 16-byte key is exactly one block, so it is encrypted under the current key with no
    // length prefix or padding, unlike a PIN.
    const Bytes keyCryptogram = sm4("SM4-ECB", current, {}, next);
    // The length 0x14 is 20: the 16-byte cryptogram plus the 4-byte MAC.
    const Bytes keyChange = {0x84, 0x12, 0x00, 0x00, 0x00, 0x00, 0x14};
    Bytes keyMacInput = concat({keyChange, keyCryptogram, {0x80}});
    // 7 bytes of header, 16 of cryptogram and the 0x80 make 24, which zeros bring up to the next
    // multiple of 16.
    keyMacInput.resize(32, 0);
    // A PIN check never sends the PIN. It encrypts the challenge under a key made from the PIN: 2
    // + 8 + 1 + 5 = 16 bytes, one block.
    const Bytes verify = sm4("SM4-ECB", pinKeyOf("1234"), {},
                             concat({{0x08, 0x00}, kMemberChallenge, {0x80}, Bytes(5)}));
    // Asking for a challenge and asking for 8 random bytes are the same command, so the genRandom
    // case expects these bytes too.
    const Bytes challenge = {0x80, 0x50, 0x00, 0x00, 0x00, 0x00, 0x08};
    const KeyAnswer ok = KeyAnswer::reply();
    return {
        {"setLabel",
         [label](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             return k.setLabel(d, c, label.data(), 32);
         },
         {ok},
         {concat({{0x80, 0x02, 0x00, 0x00, 0x00, 0x00, 0x20}, label})}},
        {"setLabel empty",
         [label](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             // Length zero with a valid pointer is accepted and still sends a command, with a zero
             // length and no data.
             return k.setLabel(d, c, label.data(), 0);
         },
         {ok},
         {{0x80, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}}},
        {"getDevInfo",
         [](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             _COSAPI_SKF_DevInfo info{};
             return k.getDevInfo(d, c, &info);
         },
         {KeyAnswer::reply(counting(234))},
         {{0x80, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}}},
        {"devAuth",
         [auth](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             // In 0x201 the family bit is 0x200, which becomes P2 = 1 in the expected header.
             return k.devAuth(d, c, 0x201, auth.data(), auth.size());
         },
         {ok},
         {concat({{0x80, 0x10, 0x00, 0x01, 0x00, 0x00, 0x10}, auth})}},
        {"changeDevAuthKey",
         [current, next](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             return k.changeDevAuthKey(d, c, 0x401, current.data(), 16, next.data(), 16);
         },
         {KeyAnswer::reply(kMemberChallenge), ok},
         {challenge,
          concat({keyChange, keyCryptogram, cbcMac(current, kMemberChallenge, keyMacInput)})}},
        {"changeDevAuthKey_Plain",
         [next](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             // The plain variant needs no challenge: the new key travels as it is, under class
             // 0x80 and without a MAC.
             return k.changeDevAuthKey_Plain(d, c, next.data(), next.size());
         },
         {ok},
         {concat({{0x80, 0x12, 0x00, 0x00, 0x00, 0x00, 0x10}, next})}},
        {"genRandom",
         [](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             // The scripted reply is 10 bytes long, so the copy has to be bounded by the requested
             // 8 or it would run past this array.
             unsigned char out[8];
             return k.genRandom(d, c, out, sizeof(out));
         },
         {KeyAnswer::reply(counting(10))},
         {challenge}},
        {"doCmdMAC",
         [](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             // Seven header bytes and two of data. The MAC is computed on the host, so the
             // challenge is the only request this case expects.
             const Bytes command = {0x80, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x12, 0x34};
             const Bytes macKey = counting(16);
             unsigned char mac[4];
             unsigned long length = sizeof(mac);
             return k.doCmdMAC(d, c, 0x402, macKey.data(), 16, command.data(), command.size(), mac,
                               &length);
         },
         {KeyAnswer::reply(kMemberChallenge)},
         {challenge}},
        {"verifyPin",
         [](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             // The temporary from bytesOf lives until the end of the full expression, so its data
             // pointer is valid throughout the call.
             return k.verifyPin(d, c, 1, 0x1234, bytesOf("1234").data(), 4);
         },
         {KeyAnswer::reply(kMemberChallenge), ok},
         {challenge, concat({{0x80, 0x18, 0x00, 0x01, 0x00, 0x00, 0x12, 0x12, 0x34}, verify})}},
        {"changePin",
         [](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             return k.changePin(d, c, 1, 0x1234, bytesOf("old-pin").data(), 7,
                                bytesOf("new-pin-1").data(), 9);
         },
         {KeyAnswer::reply(kMemberChallenge), ok},
         {challenge, memberPinChange(0x16, 0x01, "old-pin", "new-pin-1")}},
        {"unlockPin",
         [](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             // A 16-byte new PIN is the longest case: it fills the block and leaves no room for
             // zero fill.
             return k.unlockPin(d, c, 0x1234, bytesOf("admin").data(), 5,
                                bytesOf("0123456789abcdef").data(), 16);
         },
         {KeyAnswer::reply(kMemberChallenge), ok},
         {challenge, memberPinChange(0x1A, 0x00, "admin", "0123456789abcdef")}},
        {"getPinInfo",
         [](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             _COSAPI_SKF_PinInfo info{};
             // The expected APDU ends in 0x00, 0x03, the number of reply bytes asked for, matching
             // the three-byte answer.
             return k.getPinInfo(d, c, 0, 0x1234, &info);
         },
         {KeyAnswer::reply({5, 3, 1})},
         {{0x80, 0x14, 0x00, 0x00, 0x00, 0x00, 0x02, 0x12, 0x34, 0x00, 0x03}}},
        {"clearSecureState",
         [](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             // The application id is sent high byte first: 0xBEEF goes out as BE EF.
             return k.clearSecureState(d, c, 0xBEEF);
         },
         {ok},
         {{0x80, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x02, 0xBE, 0xEF}}},
    };
}

// Runs the whole table on a single key, so the framing check at the end also sees the Talven
// numbering carry on from one operation to the next.
TEST_P(SKFMemberKeyTest, EveryOperationSendsItsExactBytes) {
    size_t count = 0;
    for (const MemberCommandCase& c : keyCommandCases()) {
        for (const KeyAnswer& answer : c.answers) {
            script().push(answer);
        }
        EXPECT_EQ(c.run(*key, device, &ctx), cosret::OK) << c.name;
        const std::vector<Bytes> sentApdus = apdus();
        // Must stop the test on a mismatch, because the loop below indexes up to this size.
        ASSERT_EQ(sentApdus.size(), count + c.apdus.size()) << c.name;
        for (size_t i = 0; i < c.apdus.size(); ++i) {
            // count is where this case's commands begin. The first four cases send one command
            // each, so the two from changeDevAuthKey sit at indexes 4 and 5.
            EXPECT_EQ(hexOf(sentApdus[count + i]), hexOf(c.apdus[i])) << c.name << " " << i;
        }
        count = sentApdus.size();
    }
    expectMemberFraming();
}

TEST_P(SKFMemberKeyTest, ArgumentRefusalsSendNothing) {
    // One byte more than the longest label accepted, 32. The shorter cases simply use its
    // beginning.
    const Bytes bytes = counting(33, 0x41);
    // 17 characters, one more than the longest PIN accepted.
    const Bytes pin17 = bytesOf("0123456789abcdefX");
    const unsigned char* b = bytes.data();
    struct Case {
        const char* name;
        std::function<COSAPI_RET()> run;
        COSAPI_RET expected;
    };
    SKFAPI& k = *key;
    // The algorithm values pick different refusals. 0x001 has no family bit, and 0x402, which
    // doCmdMAC accepts, is refused for a key change; both are bad arguments. 0x101 has a family
    // bit but gives NOT_SUPPORTED. The lambdas capture by reference, which works because they run
    // within this scope.
    const std::vector<Case> cases = {
        {"label null", [&] { return k.setLabel(device, &ctx, nullptr, 4); }, cosret::ARGUMENTBAD},
        {"label 33", [&] { return k.setLabel(device, &ctx, b, 33); }, cosret::DATA_LEN_ERROR},
        {"info null", [&] { return k.getDevInfo(device, &ctx, nullptr); }, cosret::ARGUMENTBAD},
        {"auth null", [&] { return k.devAuth(device, &ctx, 0x401, nullptr, 16); },
         cosret::ARGUMENTBAD},
        {"auth no family", [&] { return k.devAuth(device, &ctx, 0x001, b, 16); },
         cosret::ARGUMENTBAD},
        {"new key null",
         [&] { return k.changeDevAuthKey(device, &ctx, 0x401, b, 16, nullptr, 16); },
         cosret::ARGUMENTBAD},
        {"key null", [&] { return k.changeDevAuthKey(device, &ctx, 0x401, nullptr, 16, b, 16); },
         cosret::ARGUMENTBAD},
        {"key change no family",
         [&] { return k.changeDevAuthKey(device, &ctx, 0x001, b, 16, b, 16); },
         cosret::ARGUMENTBAD},
        {"key change without IV",
         [&] { return k.changeDevAuthKey(device, &ctx, 0x402, b, 16, b, 16); },
         cosret::ARGUMENTBAD},
        {"key change SM1", [&] { return k.changeDevAuthKey(device, &ctx, 0x101, b, 16, b, 16); },
         cosret::NOT_SUPPORTED},
        {"plain key null", [&] { return k.changeDevAuthKey_Plain(device, &ctx, nullptr, 16); },
         cosret::ARGUMENTBAD},
        {"random null", [&] { return k.genRandom(device, &ctx, nullptr, 8); }, cosret::ARGUMENTBAD},
        {"verify null", [&] { return k.verifyPin(device, &ctx, 1, 1, nullptr, 4); },
         cosret::ARGUMENTBAD},
        {"verify type 2", [&] { return k.verifyPin(device, &ctx, 2, 1, b, 4); },
         cosret::ARGUMENTBAD},
        {"verify 17 bytes", [&] { return k.verifyPin(device, &ctx, 1, 1, pin17.data(), 17); },
         cosret::DATA_LEN_ERROR},
        {"change old null", [&] { return k.changePin(device, &ctx, 0, 1, nullptr, 4, b, 4); },
         cosret::ARGUMENTBAD},
        {"change type 2", [&] { return k.changePin(device, &ctx, 2, 1, b, 4, b, 4); },
         cosret::ARGUMENTBAD},
        {"change new 17", [&] { return k.changePin(device, &ctx, 0, 1, b, 4, pin17.data(), 17); },
         cosret::DATA_LEN_ERROR},
        {"unlock both null", [&] { return k.unlockPin(device, &ctx, 1, nullptr, 4, nullptr, 4); },
         cosret::ARGUMENTBAD},
        {"unlock 17", [&] { return k.unlockPin(device, &ctx, 1, pin17.data(), 17, b, 4); },
         cosret::DATA_LEN_ERROR},
        {"pin info null", [&] { return k.getPinInfo(device, &ctx, 1, 1, nullptr); },
         cosret::ARGUMENTBAD},
        {"pin info type 2",
         [&] {
             // A valid record leaves the PIN type as the only bad argument.
             _COSAPI_SKF_PinInfo pinInfo{};
             return k.getPinInfo(device, &ctx, 2, 1, &pinInfo);
         },
         cosret::ARGUMENTBAD},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.expected) << c.name;
    }
    // Checked once after all the cases: a refusal that came after the challenge request would show
    // up here.
    EXPECT_EQ(script().requestCount(), 0u);
}

// Most calls below also carry arguments that would be refused for their own sake. Getting
// BASEAPI_INVALID instead proves the order of the checks: a label that is null and 40 bytes long
// would otherwise give an argument or length error.
TEST_P(SKFMemberKeyTest, WithoutTransportTheTransportIsCheckedFirst) {
    std::unique_ptr<SKFAPI> bare = GetParam().make(transports, false);
    unsigned long length = 0;
    EXPECT_EQ(bare->setLabel(device, &ctx, nullptr, 40), cosret::BASEAPI_INVALID);
    EXPECT_EQ(bare->getDevInfo(device, &ctx, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(bare->devAuth(device, &ctx, 0x001, nullptr, 0), cosret::BASEAPI_INVALID);
    EXPECT_EQ(bare->changeDevAuthKey(device, &ctx, 0x001, nullptr, 0, nullptr, 0),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(bare->changeDevAuthKey_Plain(device, &ctx, nullptr, 0), cosret::BASEAPI_INVALID);
    EXPECT_EQ(bare->genRandom(device, &ctx, nullptr, 8), cosret::BASEAPI_INVALID);
    EXPECT_EQ(bare->doCmdMAC(device, &ctx, 0x003, nullptr, 0, nullptr, 0, nullptr, &length),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(bare->verifyPin(device, &ctx, 2, 1, nullptr, 0), cosret::BASEAPI_INVALID);
    EXPECT_EQ(bare->changePin(device, &ctx, 2, 1, nullptr, 0, nullptr, 0), cosret::BASEAPI_INVALID);
    EXPECT_EQ(bare->unlockPin(device, &ctx, 1, nullptr, 0, nullptr, 0), cosret::BASEAPI_INVALID);
    EXPECT_EQ(bare->getPinInfo(device, &ctx, 2, 1, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(bare->clearSecureState(device, &ctx, 1), cosret::BASEAPI_INVALID);
    // The host cipher and the local checks need no transport.
    EXPECT_EQ(bare->encryptCmd(nullptr, nullptr, 0x401, nullptr, 0, nullptr, 0, nullptr, 13,
                               nullptr, &length, 0),
              cosret::OK);
    // 13 bytes with a 2-byte length prefix and the 0x80 make exactly 16.
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(bare->checkPinType(1), cosret::OK);
    EXPECT_EQ(script().requestCount(), 0u);
}

TEST_P(SKFMemberKeyTest, AuthenticationP2FollowsTheFirstFamilyBit) {
    const Bytes data = counting(16);
    // Pairs of algorithm and expected P2, with -1 for a refusal. The values with two family bits
    // fix the order of the tests: 0x500 holds 0x400 and 0x100 and gives 2, so 0x100 wins; 0x600
    // holds 0x400 and 0x200 and gives 0, so 0x400 comes before 0x200.
    const std::vector<std::pair<unsigned int, int>> cases = {
        {0x101, 2}, {0x500, 2}, {0x401, 0}, {0x600, 0}, {0x210, 1}, {0x001, -1}, {0x800, -1},
    };
    for (const auto& [alg, p2] : cases) {
        // Each pass starts from an empty record, so the counts below concern this algorithm alone.
        script().reset();
        script().push(KeyAnswer::reply());
        const COSAPI_RET ret = key->devAuth(device, &ctx, alg, data.data(), data.size());
        if (p2 < 0) {
            EXPECT_EQ(ret, cosret::ARGUMENTBAD) << std::hex << alg;
            EXPECT_EQ(script().requestCount(), 0u) << std::hex << alg;
            continue;
        }
        ASSERT_EQ(ret, cosret::OK) << std::hex << alg;
        ASSERT_EQ(apdus().size(), 1u);
        // P2 is the fourth header byte, after class, instruction and P1.
        EXPECT_EQ(apdus()[0].at(3), p2) << std::hex << alg;
    }
}

TEST_P(SKFMemberKeyTest, StatusWordsAndShortRepliesComeBackAsCodes) {
    const Bytes pin = bytesOf("1234");
    // The challenge succeeds and the status word answers the second command, so the code returned
    // is that of the PIN command itself.
    script().push({KeyAnswer::reply(kMemberChallenge), KeyAnswer::status(0x63C3)});
    EXPECT_EQ(key->verifyPin(device, &ctx, 1, 1, pin.data(), 4), cosret::DEV_PIN_VERIFY_FAIL);
    script().push({KeyAnswer::reply(kMemberChallenge), KeyAnswer::status(0x6983)});
    EXPECT_EQ(key->changePin(device, &ctx, 1, 1, pin.data(), 4, pin.data(), 4),
              cosret::DEV_PIN_LOCKED);
    EXPECT_EQ(script().requestCount(), 4u);
    // A failed challenge ends the operation before its command.
    script().push(KeyAnswer::fail(cosret::DEV_TIMEOUT));
    EXPECT_EQ(key->unlockPin(device, &ctx, 1, pin.data(), 4, pin.data(), 4), cosret::DEV_TIMEOUT);
    // A successful reply one byte short of the 8-byte challenge is refused as well, and no PIN
    // command follows. With the timeout above this adds one request each, taking the count from 4
    // to 6.
    script().push(KeyAnswer::reply(counting(7)));
    EXPECT_EQ(key->verifyPin(device, &ctx, 1, 1, pin.data(), 4), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(script().requestCount(), 6u);

    // The records are written only from a whole reply under 9000.
    for (const KeyAnswer& answer :
         {KeyAnswer::reply(counting(234), 0x6A82), KeyAnswer::reply(counting(233, 1))}) {
        _COSAPI_SKF_DevInfo info;
        // The fill pattern shows whether anything was written. Two 0xEE bytes read as 0xEEEE in
        // either byte order. The first answer is full length under an error status, the second is
        // one byte short of 234.
        std::memset(&info, 0xEE, sizeof(info));
        script().push(answer);
        EXPECT_NE(key->getDevInfo(device, &ctx, &info), cosret::OK);
        EXPECT_EQ(info.serialNumber[0], 0xEE);
        EXPECT_EQ(info.lastWord, 0xEEEE);
    }
    _COSAPI_SKF_PinInfo pinInfo{0x7777, 0x77};
    // getPinInfo wants exactly three bytes, so one too many is refused, whereas getDevInfo and
    // genRandom accept a longer reply and ignore the rest.
    script().push(KeyAnswer::reply({1, 2, 3, 4}));
    EXPECT_EQ(key->getPinInfo(device, &ctx, 1, 1, &pinInfo), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(pinInfo.field16, 0x7777);
    EXPECT_EQ(pinInfo.field8, 0x77);
}

TEST_P(SKFMemberKeyTest, RepliesFillTheCallersRecordsAndBuffers) {
    // Six bytes more than the record needs; the surplus must not make the call fail.
    const Bytes reply = counting(240, 0);
    script().push(KeyAnswer::reply(reply));
    _COSAPI_SKF_DevInfo info{};
    ASSERT_EQ(key->getDevInfo(device, &ctx, &info), cosret::OK);
    // The serial number is taken from reply bytes 164 to 195, and the last word from 232 and 233,
    // the end of the 234 bytes.
    EXPECT_EQ(std::memcmp(info.serialNumber, reply.data() + 164, 32), 0);
    // Compared as bytes because the field keeps the order of the reply, so its numeric value
    // depends on the host's byte order.
    EXPECT_EQ(std::memcmp(&info.lastWord, reply.data() + 232, 2), 0);

    // Two bytes more than requested, to catch a write past the 8 asked for even though the reply
    // holds 10.
    Bytes random(10, 0xEE);
    script().push(KeyAnswer::reply(counting(10, 1)));
    ASSERT_EQ(key->genRandom(device, &ctx, random.data(), 8), cosret::OK);
    EXPECT_EQ(hexOf(random), hexOf(concat({counting(8, 1), Bytes(2, 0xEE)})));

    _COSAPI_SKF_PinInfo pinInfo{};
    script().push(KeyAnswer::reply({0x05, 0x03, 0x01}));
    ASSERT_EQ(key->getPinInfo(device, &ctx, 1, 1, &pinInfo), cosret::OK);
    const unsigned char first[2] = {0x05, 0x03};
    EXPECT_EQ(std::memcmp(&pinInfo.field16, first, 2), 0);
    EXPECT_EQ(pinInfo.field8, 0x01);
}

TEST_P(SKFMemberKeyTest, SecureMessagingVectors) {
    const Bytes cipherKey = counting(16, 0x10);
    unsigned long length = 0;
    struct Size {
        unsigned int alg;
        unsigned long in;
        unsigned long out;
    };
    // The size is data plus 3 (length prefix and 0x80) rounded up to 16: 13 gives 16, 14 gives 17
    // and so 32, and 8 gives 11 and so 16. The size query works for 0x101 too, although encrypting
    // with it is refused below.
    for (const Size& s : {Size{0x401, 13, 16}, Size{0x401, 14, 32}, Size{0x101, 8, 16}}) {
        EXPECT_EQ(key->encryptCmd(device, &ctx, s.alg, cipherKey.data(), 16, nullptr, 0, nullptr,
                                  s.in, nullptr, &length, 0),
                  cosret::OK);
        EXPECT_EQ(length, s.out) << s.in;
    }
    const Bytes data = counting(8, 0xA0);
    Bytes out(16);
    length = out.size();
    ASSERT_EQ(key->encryptCmd(device, &ctx, 0x401, cipherKey.data(), 16, nullptr, 0, data.data(), 8,
                              out.data(), &length, 0),
              cosret::OK);
    EXPECT_EQ(hexOf(out), hexOf(sm4("SM4-ECB", cipherKey, {},
                                    concat({{0x08, 0x00}, data, {0x80}, Bytes(5, 0)}))));
    EXPECT_EQ(key->encryptCmd(device, &ctx, 0x101, cipherKey.data(), 16, nullptr, 0, data.data(), 8,
                              out.data(), &length, 0),
              cosret::NOT_SUPPORTED);
    // With 1 as the last argument, 20 bytes, which is no multiple of 16, end in CRYPTO_FAIL. The
    // 32-byte buffer is large enough even for the padded form, so room is not the cause.
    const Bytes twenty = counting(20);
    Bytes wide(32);
    length = wide.size();
    EXPECT_EQ(key->encryptCmd(device, &ctx, 0x401, cipherKey.data(), 16, nullptr, 0, twenty.data(),
                              20, wide.data(), &length, 1),
              cosret::CRYPTO_FAIL);

    // MAC: size query and short buffer before the challenge, the family after it.
    const Bytes command = concat({{0x84, 0x16, 0x00, 0x01, 0x00, 0x00, 0x22}, counting(34)});
    unsigned char mac[4];
    EXPECT_EQ(key->doCmdMAC(device, &ctx, 0x402, cipherKey.data(), 16, command.data(),
                            command.size(), nullptr, &length),
              cosret::OK);
    EXPECT_EQ(length, 4u);
    length = 3;
    EXPECT_EQ(key->doCmdMAC(device, &ctx, 0x402, cipherKey.data(), 16, command.data(),
                            command.size(), mac, &length),
              cosret::BUFFER_TOO_SMALL);
    // The refused call has put the needed size back into length, and the calls below depend on
    // that.
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(script().requestCount(), 0u);
    script().push(KeyAnswer::reply(kMemberChallenge));
    EXPECT_EQ(key->doCmdMAC(device, &ctx, 0x102, cipherKey.data(), 16, command.data(),
                            command.size(), mac, &length),
              cosret::NOT_SUPPORTED);
    // The one request is the challenge: an unsupported family is noticed only after it has been
    // fetched.
    EXPECT_EQ(script().requestCount(), 1u);
    // Lc 34: 48 bytes of MAC input, announcing Lc 38.
    script().push(KeyAnswer::reply(kMemberChallenge));
    ASSERT_EQ(key->doCmdMAC(device, &ctx, 0x402, cipherKey.data(), 16, command.data(),
                            command.size(), mac, &length),
              cosret::OK);
    // The caller's length of 34 is replaced by 38 in the MAC input, to count the 4-byte MAC that
    // will follow the data.
    const Bytes input =
        concat({{0x84, 0x16, 0x00, 0x01, 0x00, 0x00, 0x26}, counting(34), {0x80}, Bytes(6, 0)});
    EXPECT_EQ(hexOf(Bytes(mac, mac + 4)), hexOf(cbcMac(cipherKey, kMemberChallenge, input)));
}

TEST_P(SKFMemberKeyTest, PinsThatDifferByTrailingZerosAreOne) {
    const Bytes shortPin = bytesOf("1234");
    const Bytes padded = concat({shortPin, {0x00}});
    for (const Bytes* pin : {&shortPin, &padded}) {
        // Both rounds get the same challenge, so equal commands can only mean that both PINs gave
        // the same key.
        script().push({KeyAnswer::reply(kMemberChallenge), KeyAnswer::reply()});
        ASSERT_EQ(key->verifyPin(device, &ctx, 0, 7, pin->data(), pin->size()), cosret::OK);
    }
    const std::vector<Bytes> sentApdus = apdus();
    ASSERT_EQ(sentApdus.size(), 4u);
    // Indexes 0 and 2 are the challenge requests, 1 and 3 the PIN commands.
    EXPECT_EQ(hexOf(sentApdus[1]), hexOf(sentApdus[3]));
}

TEST_P(SKFMemberKeyTest, RawCommandsGoAsBytesInTheMembersFraming) {
    const Bytes command{0x80, 0x50, 0x00, 0x00, 0x00};
    unsigned char out[4] = {};
    unsigned long length = sizeof(out);
    // The length pointer is required even when an output buffer is given.
    EXPECT_EQ(key->sendCommand(device, &ctx, command.data(), command.size(), out, nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key->sendCommand(device, &ctx, nullptr, 5, out, &length), cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 0u);
    // A refusing status word is reply data like any other.
    script().setDefault(KeyAnswer::raw({0x6A, 0x82}));
    ASSERT_EQ(key->sendCommand(device, &ctx, command.data(), command.size(), out, &length),
              cosret::OK);
    EXPECT_EQ(hexOf(Bytes(out, out + length)), "6A 82");
    unsigned long needed = 0;
    // The size is known only from a reply, so this query really sends the command, unlike the size
    // queries of encryptCmd and doCmdMAC.
    EXPECT_EQ(key->sendCommand(device, &ctx, command.data(), command.size(), nullptr, &needed),
              cosret::OK);
    EXPECT_EQ(needed, 2u);
    unsigned long shortLength = 1;
    EXPECT_EQ(key->sendCommand(device, &ctx, command.data(), command.size(), out, &shortLength),
              cosret::BUFFER_TOO_SMALL);
    // The caller's length stays as it was when the buffer is too small, where doCmdMAC would
    // report the needed size.
    EXPECT_EQ(shortLength, 1u);
    const std::vector<KeyRequest> requests = script().requests();
    // The full call, the size query and the short buffer each sent the command once; the two
    // argument refusals sent nothing.
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].apdu, command) << i;
        EXPECT_EQ(requests[i].cmdSet, "CMDSET_BINSTREAM") << i;
        EXPECT_EQ(requests[i].transport, GetParam().transport(transports)) << i;
        EXPECT_EQ(requests[i].crypt, GetParam().channel(transports)) << i;
        EXPECT_EQ(requests[i].framing.kind, GetParam().framing) << i;
        expectSKFKeyFraming(requests[i].framing);
    }
    if (requests[0].framing.kind == "talven") {
        // Raw commands draw on the key's running number like the others, so the third is two after
        // the first.
        EXPECT_EQ(requests[2].framing.sequence,
                  static_cast<uint16_t>(requests[0].framing.sequence + 2));
        EXPECT_EQ(requests[0].framing.frameKind, 1136);
    }
}

INSTANTIATE_TEST_SUITE_P(Members, SKFMemberKeyTest, ::testing::ValuesIn(keyMembers()),
                         [](const ::testing::TestParamInfo<KeyMember>& info) {
                             // The name becomes part of the test's name, so KeyMember names must
                             // be unique and made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

// The serial key passes the channel key the transport holds at the time of the command.
TEST_F(KeyTest, SerialKeyFollowsTheTransportsChannelKey) {
    BaseAPIEx_SerialFPModule serial;
    SKFAPI_SKFSerial key(&serial);
    script().push({KeyAnswer::reply(), KeyAnswer::reply()});
    ASSERT_EQ(key.clearSecureState(device, &ctx, 1), cosret::OK);
    // Changed after the key was built and used once, so a key that had copied the pointer at
    // construction would still pass null below.
    serial.m_curCryptParam = &serial.m_cryptParam;
    ASSERT_EQ(key.clearSecureState(device, &ctx, 1), cosret::OK);
    const std::vector<KeyRequest> requests = script().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].crypt, nullptr);
    EXPECT_EQ(requests[1].crypt, &serial.m_cryptParam);
}

// Each TF-card key object numbers its own commands.
TEST_F(KeyTest, TalvenKeysNumberTheirCommandsApart) {
    BaseAPIEx_5813Talven talven;
    SKFAPI_5813Talven first(&talven);
    SKFAPI_5813Talven second(&talven);
    script().setDefault(KeyAnswer::reply());
    // The two keys take turns on one transport, leaving requests of the first at even indexes and
    // of the second at odd ones.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(first.clearSecureState(device, &ctx, 1), cosret::OK);
        ASSERT_EQ(second.clearSecureState(device, &ctx, 1), cosret::OK);
    }
    const std::vector<KeyRequest> requests = script().requests();
    ASSERT_EQ(requests.size(), 6u);
    for (size_t i = 2; i < requests.size(); ++i) {
        // Compares each request with the previous one from the same key. A counter shared through
        // the transport would step by 2 here instead of 1.
        EXPECT_EQ(requests[i].framing.sequence,
                  static_cast<uint16_t>(requests[i - 2].framing.sequence + 1))
            << i;
    }
}

}  // namespace
