/*
 * Checks the fingerprint commands of five SKF key classes against scripted replies: the bytes
 * sent, the result codes, and what is written to the caller's records. A table of key kinds drives
 * the parameterised suite, so a test body runs once per kind and branches only where a kind
 * behaves differently. Replies are queued before a call and used up in order, which makes the
 * number and order of exchanges part of what is tested. Enrolment spans two calls on the same key
 * object: enrollFP remembers the fingers listed beforehand, and getEnrollFPState compares a new
 * listing with them. A smaller fixture at the end covers the repeated first exchange of the UART
 * key's state polls.
 */
#include <functional>
#include <memory>

#include "COSAPI/devices/FPAPI_SKFKeys.h"
#include "tests/keys/KeyTestSupport.h"

namespace {

// The parameterised fixture keeps its suite's name, SKFKeyTest, which the SKF key tests'
// fixture also has: its own namespace keeps the two apart in a shared translation unit.
namespace fpkeycommands {

using namespace keytest;

// One row of the parameter table: how to build the key and what its requests must look like. The
// bool given to make chooses between the matching transport and a null one, so the same row also
// serves the test without a transport.
struct KeyKind {
    const char* name;
    std::function<std::unique_ptr<SKFKeyFPAPI>(Transports&, bool)> make;
    const char* framing;
    const char* cmdSet;
    bool channel;  // commands pass the transport's channel parameter
};

// The last two rows share the WBF transport and its framing and differ in the command set alone,
// so cmdSet is what tells their requests apart. Serial is the one row whose commands carry the
// channel parameter.
std::vector<KeyKind> keyKinds() {
    return {
        {"HID",
         [](Transports& t, bool with) {
             return std::make_unique<FPAPI_SKFKey>(with ? &t.hid : nullptr);
         },
         "hid", "CMDSET_UKEYEX", false},
        {"SPI",
         [](Transports& t, bool with) {
             return std::make_unique<FPAPI_SKFSPIKey>(with ? &t.spi : nullptr);
         },
         "spi", "CMDSET_UKEYEX", false},
        {"Serial",
         [](Transports& t, bool with) {
             return std::make_unique<FPAPI_SKFSerial>(with ? &t.serial : nullptr);
         },
         "serial", "CMDSET_UKEYEX", true},
        {"UKey",
         [](Transports& t, bool with) {
             return std::make_unique<FPAPI_SKFUKey>(with ? &t.wbf : nullptr);
         },
         "wbf", "CMDSET_UKEYEX", false},
        {"UartUKey",
         [](Transports& t, bool with) {
             return std::make_unique<FPAPI_SKFUartUKey>(with ? &t.wbf : nullptr);
         },
         "wbf", "CMDSET_UARTUKEYEX", false},
    };
}

// Builds a fresh key of the current kind for each test, so no finger list remembered by an earlier
// enrolment leaks into the next test.
class SKFKeyTest : public KeyTest, public ::testing::WithParamInterface<KeyKind> {
  protected:
    void SetUp() override {
        KeyTest::SetUp();
        transports.holdChannelKeys();
        key = GetParam().make(transports, true);
    }

    // A state reply, the matched-slots or list reply, for the state calls.
    void answerList(const Bytes& slots) { script().push(KeyAnswer::reply(slots)); }

    // Declared before key because the key is built on a pointer into it: members are destroyed in
    // reverse order, so the key goes first.
    Transports transports;
    std::unique_ptr<SKFKeyFPAPI> key;
};

// One operation with the replies it consumes and the commands it must send, both in order. The run
// function returns OK for success, so operations with another good result have to translate it.
struct CommandCase {
    const char* name;
    std::function<COSAPI_RET(SKFKeyFPAPI&, void*, const _cosDeviceContext*)> run;
    std::vector<KeyAnswer> answers;
    std::vector<std::string> apdus;
};

// Runs each operation against its own freshly reset script and compares the whole list of sent
// commands, so an extra, missing or reordered exchange fails as surely as a wrong byte.
TEST_P(SKFKeyTest, SendsTheExactCommandOfEveryOperation) {
    _COSAPI_FPRecord slot5{};
    slot5.type = COSAPI_FPRECORD_INDEX;
    slot5.index = 5;
    const std::vector<CommandCase> cases = {
        {"enrol",
         [](SKFKeyFPAPI& k, void* d, const _cosDeviceContext* c) {
             // Starting an enrolment takes two exchanges: the fingers already on the key are
             // listed first (80 F6 80), then the enrolment is started (80 F1). The empty first
             // reply stands for a key without fingers.
             return k.enrollFP(d, c, nullptr);
         },
         {KeyAnswer::reply({}), KeyAnswer::reply()},
         {"80 F6 80 00 00 00 00", "80 F1 00 00 00 00 00"}},
        {"match",
         [](SKFKeyFPAPI& k, void* d, const _cosDeviceContext* c) {
             return k.verifyFP(d, c, static_cast<const _COSAPI_VerifyFPMessage*>(nullptr));
         },
         {KeyAnswer::reply()},
         {"80 F2 00 00 00 00 00"}},
        {"match one",
         [](SKFKeyFPAPI& k, void* d, const _cosDeviceContext* c) {
             // The number follows its length byte with the high byte first: 0x1234 becomes 02 12
             // 34. The match without a message sends length 00 and no data.
             return k.verifyFP(d, c, static_cast<unsigned short>(0x1234));
         },
         {KeyAnswer::reply()},
         {"80 F2 00 00 00 00 02 12 34"}},
        {"delete all",
         [](SKFKeyFPAPI& k, void* d, const _cosDeviceContext* c) {
             // A null record pointer means all fingers, whatever the count: 3 is passed here and
             // the command still carries 00 in its third byte.
             return k.deleteFP(d, c, nullptr, 3);
         },
         {KeyAnswer::reply()},
         {"80 F3 00 00 00 00 00"}},
        {"delete one",
         [slot5](SKFKeyFPAPI& k, void* d, const _cosDeviceContext* c) {
             // The third byte is the index plus one, so index 5 is sent as 06. The shift keeps
             // index 0 apart from 00, which deletes all fingers.
             return k.deleteFP(d, c, &slot5, 1);
         },
         {KeyAnswer::reply()},
         {"80 F3 06 00 00 00 00"}},
        {"cancel",
         [](SKFKeyFPAPI& k, void* d, const _cosDeviceContext* c) { return k.abortFP(d, c); },
         {KeyAnswer::reply()},
         {"80 F4 00 00 00 00 00"}},
        {"enrol state",
         [](SKFKeyFPAPI& k, void* d, const _cosDeviceContext* c) {
             // State 0xF0 is reported as DEV_WAITING, the expected result here. It is mapped to OK
             // because the loop below compares each case with OK.
             return k.getEnrollFPState(d, c, nullptr, nullptr) == cosret::DEV_WAITING
                        ? cosret::OK
                        : cosret::UNKOWN;
         },
         {KeyAnswer::state(0xF0)},
         {"80 F5 00 00 00 00 00"}},
        {"match state",
         [](SKFKeyFPAPI& k, void* d, const _cosDeviceContext* c) {
             unsigned long count = 0;
             // State 0xF1 reports a finished match, and only then is the second command sent, with
             // 01 in its third byte, to read the matched slots.
             return k.getVerifyFPState(d, c, nullptr, nullptr, &count);
         },
         {KeyAnswer::state(0xF1), KeyAnswer::reply({})},
         {"80 F5 00 00 00 00 00", "80 F5 01 00 00 00 00"}},
        {"list",
         [](SKFKeyFPAPI& k, void* d, const _cosDeviceContext* c) {
             unsigned long count = 0;
             return k.getFPList(d, c, nullptr, &count);
         },
         {KeyAnswer::reply({})},
         {"80 F6 80 00 00 00 00"}},
        {"user identifier",
         [](SKFKeyFPAPI& k, void* d, const _cosDeviceContext* c) {
             unsigned char id[32];
             // The number 9 does not show up in the expected command, which is the same seven
             // bytes as for any other finger number tested here.
             return k.getUserID(d, c, 9, id);
         },
         {KeyAnswer::reply(userID())},
         {"80 7F 00 00 00 00 00"}},
    };
    // An uncommon timeout, so that finding 777 in a recorded request shows that the caller's
    // context went along with it.
    ctx.timeout = 777;
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        script().reset();
        for (const KeyAnswer& answer : c.answers) {
            script().push(answer);
        }
        EXPECT_EQ(c.run(*key, device, &ctx), cosret::OK);
        EXPECT_EQ(sent(), c.apdus);
        for (const KeyRequest& request : script().requests()) {
            EXPECT_EQ(request.op, keydouble::SendOp::Command);
            EXPECT_EQ(request.framing.kind, GetParam().framing);
            EXPECT_EQ(request.cmdSet, GetParam().cmdSet);
            EXPECT_EQ(request.crypt != nullptr, GetParam().channel);
            EXPECT_FALSE(request.control);
            EXPECT_EQ(request.device, device);
            EXPECT_EQ(request.context.timeout, 777u);
            // The kind alone does not settle the framing; the shared helper checks the values that
            // the SKF keys have in common.
            expectSKFKeyFraming(request.framing);
        }
    }
}

// The transport is checked before the arguments: the calls with a null count return
// BASEAPI_INVALID here, while the same null count on a key with a transport gives ARGUMENTBAD.
// Calibration is refused as NOT_SUPPORTED before the transport matters.
TEST_P(SKFKeyTest, WithoutTransportEveryOperationButCalibrationRefuses) {
    key = GetParam().make(transports, false);
    unsigned long count = 4;
    unsigned char id[32];
    EXPECT_EQ(key->calibrateFP(device, &ctx), cosret::NOT_SUPPORTED);
    EXPECT_EQ(key->enrollFP(device, &ctx, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(key->getEnrollFPState(device, &ctx, nullptr, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(key->getVerifyFPState(device, &ctx, nullptr, nullptr, nullptr),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(key->getFPList(device, &ctx, nullptr, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(key->deleteFP(device, &ctx, nullptr, count), cosret::BASEAPI_INVALID);
    EXPECT_EQ(key->abortFP(device, &ctx), cosret::BASEAPI_INVALID);
    EXPECT_EQ(key->getUserID(device, &ctx, 0, id), cosret::BASEAPI_INVALID);
    EXPECT_EQ(script().requestCount(), 0u);
}

// Count goes in as the capacity of the record array and comes out as the number of fingers on the
// key.
TEST_P(SKFKeyTest, ListsSizeQueryShortCapacityAndEmpty) {
    unsigned long count = 0;
    script().push(KeyAnswer::reply({3, 9, 200}));
    // With null records the call only asks for the number, so the capacity of 0 passed in is no
    // error.
    EXPECT_EQ(key->getFPList(device, &ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 3u);

    _COSAPI_FPRecord records[3] = {};
    // Room for two records and three fingers on the key: the call fails, raises count to 3 so the
    // caller can allocate and ask again, and leaves the first record as it was.
    count = 2;
    script().push(KeyAnswer::reply({3, 9, 200}));
    EXPECT_EQ(key->getFPList(device, &ctx, records, &count), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(records[0].type, COSAPI_FPRECORD_EMPTY);

    count = 3;
    script().push(KeyAnswer::reply({3, 9, 200}));
    ASSERT_EQ(key->getFPList(device, &ctx, records, &count), cosret::OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(records[2].type, COSAPI_FPRECORD_INDEX);
    EXPECT_EQ(records[2].index, 200u);

    // A key without fingers is a success with count 0, not an error.
    count = 3;
    script().push(KeyAnswer::reply({}));
    EXPECT_EQ(key->getFPList(device, &ctx, records, &count), cosret::OK);
    EXPECT_EQ(count, 0u);

    script().push(KeyAnswer::status(0x6A82));
    EXPECT_EQ(key->getFPList(device, &ctx, records, &count), cosret::FILE_NOT_FOUND);
    EXPECT_EQ(key->getFPList(device, &ctx, records, nullptr), cosret::ARGUMENTBAD);
}

// The type already set in the caller's record is a request for the form of the answer. The HID key
// honours a data record by fetching the user identifier with a second command; the other kinds
// overwrite it with the plain index.
TEST_P(SKFKeyTest, ListTurnsADataRecordIntoTheUserIdentifierOnlyOnHidKeys) {
    _COSAPI_FPRecord* records = nullptr;
    ASSERT_EQ(COSAPI_NewFPRecord(1, &records), cosret::OK);
    const unsigned char old[3] = {1, 2, 3};
    ASSERT_EQ(COSAPI_InitFPRecord_Data(&records[0], old, 3), cosret::OK);
    unsigned long count = 1;
    // Both replies are queued for each kind. Outside HID the second one must stay unused, which
    // the request count of 1 confirms.
    script().push({KeyAnswer::reply({7}), KeyAnswer::reply(userID())});
    ASSERT_EQ(key->getFPList(device, &ctx, records, &count), cosret::OK);
    if (std::string(GetParam().name) == "HID") {
        ASSERT_EQ(records[0].type, COSAPI_FPRECORD_DATA);
        EXPECT_EQ(Bytes(records[0].data, records[0].data + records[0].length), userID());
        EXPECT_EQ(sent().back(), "80 7F 00 00 00 00 00");
    } else {
        EXPECT_EQ(records[0].type, COSAPI_FPRECORD_INDEX);
        EXPECT_EQ(records[0].index, 7u);
        EXPECT_EQ(script().requestCount(), 1u);
    }
    // The record array came from COSAPI_NewFPRecord, so it goes back through its counterpart
    // together with the data a record may still hold.
    COSAPI_DeleteFPRecord(records, 1);
}

// Covers the edges of the one-byte slot field. The index is sent plus one, so 254 is the highest
// that fits, as FF. Index 255 would become 0x100 and 511 would become 0x200; cut to a byte both
// give 00, the command that deletes all fingers, so they must be refused before anything is sent.
TEST_P(SKFKeyTest, DeletionRefusesWhatItCannotAddress) {
    struct Case {
        int32_t type;
        uint64_t index;
        unsigned long count;
        COSAPI_RET expected;
        const char* apdu;  // null: nothing sent
    };
    const Case cases[] = {
        {COSAPI_FPRECORD_INDEX, 0, 1, cosret::OK, "80 F3 01 00 00 00 00"},
        {COSAPI_FPRECORD_INDEX, 254, 1, cosret::OK, "80 F3 FF 00 00 00 00"},
        {COSAPI_FPRECORD_INDEX, 255, 1, cosret::ARGUMENTBAD, nullptr},
        {COSAPI_FPRECORD_INDEX, 511, 1, cosret::ARGUMENTBAD, nullptr},
        {COSAPI_FPRECORD_INDEX, 5, 2, cosret::NOT_SUPPORTED, nullptr},
        {COSAPI_FPRECORD_INDEX, 5, 0, cosret::NOT_SUPPORTED, nullptr},
        {COSAPI_FPRECORD_EMPTY, 5, 1, cosret::ARGUMENTBAD, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        script().reset();
        script().setDefault(KeyAnswer::reply());
        _COSAPI_FPRecord records[2] = {};
        records[0].type = c.type;
        records[0].index = c.index;
        // Fills the second record as well, so that the case with count 2 points at two valid
        // records and is refused for its count alone.
        records[1] = records[0];
        EXPECT_EQ(key->deleteFP(device, &ctx, records, c.count), c.expected);
        EXPECT_EQ(sent(), c.apdu ? std::vector<std::string>{c.apdu} : std::vector<std::string>{});
    }
}

// The fingers listed before and after an enrolment, the type the caller's record starts with, and
// what the record must hold at the end. The slot is compared only when the record ends up as an
// index.
struct EnrolCase {
    const char* name;
    Bytes before;
    Bytes after;
    int32_t outType;
    COSAPI_RET expected;
    int32_t typeAfter;
    uint64_t slot;  // the index the out record holds afterwards
};

// The new finger is found by membership, not by position or by list length. From {1, 2} to {1, 7,
// 2} the new one is 7 although it sits in the middle; from {1, 2} to {2, 3} it is 3 although both
// lists have two entries. Two new fingers do not fit the single out record, which then keeps its
// old value 99.
TEST_P(SKFKeyTest, EnrolmentHandsOutTheFingerThatIsNew) {
    const EnrolCase cases[] = {
        {"one new", {1, 2}, {1, 7, 2}, COSAPI_FPRECORD_INDEX, cosret::OK, COSAPI_FPRECORD_INDEX, 7},
        {"first finger", {}, {0}, COSAPI_FPRECORD_EMPTY, cosret::OK, COSAPI_FPRECORD_INDEX, 0},
        // Copying the empty difference leaves the caller's record empty.
        {"none new",
         {1, 2},
         {1, 2},
         COSAPI_FPRECORD_INDEX,
         cosret::ARGUMENTBAD,
         COSAPI_FPRECORD_EMPTY,
         0},
        {"two new",
         {1},
         {1, 4, 5},
         COSAPI_FPRECORD_INDEX,
         cosret::BUFFER_TOO_SMALL,
         COSAPI_FPRECORD_INDEX,
         99},
        {"one gone one new",
         {1, 2},
         {2, 3},
         COSAPI_FPRECORD_INDEX,
         cosret::OK,
         COSAPI_FPRECORD_INDEX,
         3},
    };
    for (const EnrolCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset clears the script but not the key. Each case has to go through enrollFP again,
        // so that its own earlier list replaces the one the previous case left behind.
        script().reset();
        script().push({KeyAnswer::reply(c.before), KeyAnswer::reply()});
        ASSERT_EQ(key->enrollFP(device, &ctx, nullptr), cosret::OK);
        script().push({KeyAnswer::state(0xF1), KeyAnswer::reply(c.after)});
        _COSAPI_FPRecord out{};
        out.type = c.outType;
        // A value that none of the lists contains, so an untouched record can be told from one
        // that was filled in.
        out.index = 99;
        EXPECT_EQ(key->getEnrollFPState(device, &ctx, nullptr, &out), c.expected);
        EXPECT_EQ(out.type, c.typeAfter);
        if (c.typeAfter == COSAPI_FPRECORD_INDEX) {
            EXPECT_EQ(out.index, c.slot);
        }
    }
}

// Follows one key object through a series of polls and enrolments. The order matters: the last
// step depends on the finger list that the refused enrolment just before it leaves in the key.
TEST_P(SKFKeyTest, EnrolmentStateAndItsFailures) {
    // Still running: the code comes back and the key is not listed.
    script().push(KeyAnswer::state(0xF4));
    EXPECT_EQ(key->getEnrollFPState(device, &ctx, nullptr, nullptr), cosret::DEV_FP_NO_FINGER);
    EXPECT_EQ(script().requestCount(), 1u);
    // A state reply without its byte.
    script().push(KeyAnswer::reply({}));
    EXPECT_EQ(key->getEnrollFPState(device, &ctx, nullptr, nullptr), cosret::RECEIVE_DATA_INVALID);
    // A data record receives the user identifier of the new finger.
    script().reset();
    script().push({KeyAnswer::reply({}), KeyAnswer::reply()});
    ASSERT_EQ(key->enrollFP(device, &ctx, nullptr), cosret::OK);
    // Three exchanges for a data record: the state, the new listing, and the identifier of the
    // finger found. Unlike the plain listing, this holds for each key kind, not for HID alone.
    script().push({KeyAnswer::state(0xF1), KeyAnswer::reply({6}), KeyAnswer::reply(userID())});
    _COSAPI_FPRecord out{};
    out.type = COSAPI_FPRECORD_DATA;
    ASSERT_EQ(key->getEnrollFPState(device, &ctx, nullptr, &out), cosret::OK);
    EXPECT_EQ(Bytes(out.data, out.data + out.length), userID());
    // The call allocated the data for the identifier and left it to the caller, who has to free
    // it.
    COSAPI_FreeFPRecord(&out);
    // A listing that fails keeps the enrolment from starting.
    script().reset();
    script().push(KeyAnswer::fail(cosret::COMMUNICATE_FAIL));
    EXPECT_EQ(key->enrollFP(device, &ctx, nullptr), cosret::COMMUNICATE_FAIL);
    EXPECT_EQ(sent(), std::vector<std::string>{"80 F6 80 00 00 00 00"});
    // More fingers than the lists hold.
    script().push(KeyAnswer::reply(Bytes(129, 1)));
    EXPECT_EQ(key->enrollFP(device, &ctx, nullptr), cosret::BUFFER_TOO_SMALL);
    // ...after which the count stays within the list: one finger on the key is new.
    script().reset();
    // The oversized listing consisted of ones only, so finger 9 cannot be among the remembered
    // entries and counts as new.
    script().push({KeyAnswer::state(0xF1), KeyAnswer::reply({9})});
    _COSAPI_FPRecord index{};
    EXPECT_EQ(key->getEnrollFPState(device, &ctx, nullptr, &index), cosret::OK);
    EXPECT_EQ(index.index, 9u);
}

// Count is the capacity on the way in and the number of matched fingers on the way out. The
// matched slots are read only after a state that reports a match, and the state's own code is what
// the call returns in the end.
TEST_P(SKFKeyTest, MatchStateHandsOutTheMatchedFingers) {
    unsigned long count = 0;
    // Waiting: no second command.
    script().push(KeyAnswer::state(0xF0));
    EXPECT_EQ(key->getVerifyFPState(device, &ctx, nullptr, nullptr, &count), cosret::DEV_WAITING);
    EXPECT_EQ(script().requestCount(), 1u);
    EXPECT_EQ(key->getVerifyFPState(device, &ctx, nullptr, nullptr, nullptr), cosret::ARGUMENTBAD);

    // A match without authentication still names its fingers.
    script().push({KeyAnswer::state(0xF8), KeyAnswer::reply({4, 11})});
    EXPECT_EQ(key->getVerifyFPState(device, &ctx, nullptr, nullptr, &count),
              cosret::DEV_FP_VERIFY_OK_WITHOUT_AUTH);
    EXPECT_EQ(count, 2u);

    _COSAPI_VerifyFPResult results[2] = {};
    // A mark in a field next to the record. It must survive, since only the record part of a
    // result is filled in.
    results[1].extraValue = 0x55;
    // One result for two matched fingers: the call fails but sets count to 2. The following call
    // passes that count back unchanged as its capacity and succeeds.
    count = 1;
    script().push({KeyAnswer::state(0xF1), KeyAnswer::reply({4, 11})});
    EXPECT_EQ(key->getVerifyFPState(device, &ctx, nullptr, results, &count),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 2u);

    script().push({KeyAnswer::state(0xF8), KeyAnswer::reply({4, 11})});
    ASSERT_EQ(key->getVerifyFPState(device, &ctx, nullptr, results, &count),
              cosret::DEV_FP_VERIFY_OK_WITHOUT_AUTH);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(results[0].record.index, 4u);
    EXPECT_EQ(results[1].record.index, 11u);
    EXPECT_EQ(results[1].extraValue, 0x55u);

    // A data record asks for the user identifier.
    results[0].record.type = COSAPI_FPRECORD_DATA;
    results[0].record.data = nullptr;
    count = 2;
    script().push({KeyAnswer::state(0xF1), KeyAnswer::reply({3}), KeyAnswer::reply(userID())});
    ASSERT_EQ(key->getVerifyFPState(device, &ctx, nullptr, results, &count), cosret::OK);
    EXPECT_EQ(Bytes(results[0].record.data, results[0].record.data + 32), userID());
    COSAPI_FreeFPRecord(&results[0].record);
}

// A short identifier counts as a bad reply and a long one as an overflow of the 32-byte buffer;
// after both failures the first byte of id is still zero. A bare status word 6A 88 is reported by
// its own code.
TEST_P(SKFKeyTest, UserIdentifierMustBeExactly32Bytes) {
    unsigned char id[32] = {};
    script().push(KeyAnswer::reply(userID(31)));
    EXPECT_EQ(key->getUserID(device, &ctx, 0, id), cosret::RECEIVE_DATA_INVALID);
    script().push(KeyAnswer::reply(userID(33)));
    EXPECT_EQ(key->getUserID(device, &ctx, 0, id), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(id[0], 0);
    script().push(KeyAnswer::raw(Bytes{0x6A, 0x88}));
    EXPECT_EQ(key->getUserID(device, &ctx, 0, id), cosret::DEV_DATA_NOT_FOUND);
    EXPECT_EQ(key->getUserID(device, &ctx, 0, nullptr), cosret::ARGUMENTBAD);
}

// The kind's name becomes part of the test name. GoogleTest accepts only unique names of letters,
// digits and underscores there, which a new row in keyKinds has to respect.
INSTANTIATE_TEST_SUITE_P(Keys, SKFKeyTest, ::testing::ValuesIn(keyKinds()),
                         [](const ::testing::TestParamInfo<KeyKind>& info) {
                             return std::string(info.param.name);
                         });

// Uses the UART key by itself, because the repeated exchange tested below is checked for this
// class only. The transport comes first since the key is initialised with its address.
class UartKeyTest : public KeyTest {
  protected:
    BaseAPIEx_WBFKey transport;
    FPAPI_SKFUartUKey key{&transport};
};

// When the first exchange of a poll fails in transport it is made once more, and the second
// outcome is the one returned: COMMUNICATE_FAIL followed by DEV_TIMEOUT gives DEV_TIMEOUT after
// two requests. In the last part the two requests are the state and the failed slot reading, not a
// repetition.
TEST_F(UartKeyTest, StatePollsTryTheirFirstExchangeTwice) {
    unsigned long count = 0;
    script().push(
        {KeyAnswer::fail(cosret::COMMUNICATE_FAIL), KeyAnswer::fail(cosret::DEV_TIMEOUT)});
    EXPECT_EQ(key.getVerifyFPState(device, &ctx, nullptr, nullptr, &count), cosret::DEV_TIMEOUT);
    EXPECT_EQ(script().requestCount(), 2u);

    script().reset();
    script().push({KeyAnswer::fail(cosret::COMMUNICATE_FAIL), KeyAnswer::state(0xF0)});
    EXPECT_EQ(key.getEnrollFPState(device, &ctx, nullptr, nullptr), cosret::DEV_WAITING);
    EXPECT_EQ(script().requestCount(), 2u);

    // The matched-fingers exchange has no second attempt.
    script().reset();
    script().push({KeyAnswer::state(0xF1), KeyAnswer::fail(cosret::COMMUNICATE_FAIL)});
    EXPECT_EQ(key.getVerifyFPState(device, &ctx, nullptr, nullptr, &count),
              cosret::COMMUNICATE_FAIL);
    EXPECT_EQ(script().requestCount(), 2u);
}

// A status word is a completed exchange, so it must not set off the second attempt. The queued
// 0xF0 would turn the result into DEV_WAITING if the key were asked again; NOT_SUPPORTED and a
// single request show that it was not.
TEST_F(UartKeyTest, AStatusWordTheKeySentIsNotAskedAgain) {
    unsigned long count = 0;
    const std::vector<std::pair<const char*, std::function<COSAPI_RET()>>> polls = {
        {"enrolment", [&] { return key.getEnrollFPState(device, &ctx, nullptr, nullptr); }},
        {"match", [&] { return key.getVerifyFPState(device, &ctx, nullptr, nullptr, &count); }},
    };
    for (const auto& [what, poll] : polls) {
        SCOPED_TRACE(what);
        script().reset();
        script().push({KeyAnswer::status(0x6A81), KeyAnswer::state(0xF0)});
        EXPECT_EQ(poll(), cosret::NOT_SUPPORTED);
        EXPECT_EQ(script().requestCount(), 1u);
    }
}

}  // namespace fpkeycommands

}  // namespace
