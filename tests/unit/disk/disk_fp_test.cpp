/*
 * Checks the finger calls of the disk APIs (enrol, verify, list, delete, names, abort) against an
 * emulated disk, looking at both the returned values and the exact commands the disk received.
 * Each fixture pairs a transport with a finger object that sends through it, and two of them
 * verify a PIN during set-up, before any finger call. A start call such as enrollFP writes
 * commands, after which the matching state call is polled until it reports something other than
 * waiting. Some tests run on the emulator's own finger state, while others replace its answers
 * through disk->onCommand to script lists, replies and errors.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "COSAPI/disk/AuthAPI_FPDiskBase.h"
#include "COSAPI/disk/AuthAPI_FPDiskVRKO.h"
#include "COSAPI/disk/FPAPI_FPDiskBase.h"
#include "COSAPI/disk/FPAPI_FPDiskVRKO.h"
#include "COSAPI/disk/FPAPI_VexoDisk.h"
#include "tests/unit/disk/DiskApiTestSupport.h"

namespace {

using disktest::answerOk;
using disktest::Bytes;
using disktest::DiskApiTest;
using disktest::hex;
using disktest::kPin;
using disktest::ToHex;

// Value-initialising the record leaves the fields not set here at zero or null, so a test that
// compares a record afterwards starts from a known state.
_COSAPI_FPRecord fpSlot(unsigned long index) {
    _COSAPI_FPRecord record{};
    record.type = COSAPI_FPRECORD_INDEX;
    record.index = index;
    return record;
}

// The fingerprint disk's finger object without its reply parser object.
class ParserLessFP : public FPAPI_FPDiskBase {
  public:
    explicit ParserLessFP(BaseAPIEx_VexoTR* transport) : FPAPI_FPDiskBase(transport, true) {
        // The base constructor has already run with a valid transport, so dropping the parser
        // afterwards leaves it as the one missing part and lets a test tell the two checks apart.
        m_link.m_recvParser.reset();
    }
};

// A fingerprint disk under the channel key whose user PIN is verified.
class FPDiskFPTest : public DiskApiTest {
  protected:
    // The PIN is stored in the emulated disk here, before SetUp verifies it. The number 0 has to
    // match the one passed to verifyPIN, or the set-up fails.
    FPDiskFPTest() : DiskApiTest(disktest::kTRKey) { disk->state.setPin(0, kPin); }
    void SetUp() override {
        DiskApiTest::SetUp();
        // This object is gone when SetUp returns, so the finger calls of the tests depend on what
        // the disk, the transport and ctx keep, not on the object that verified the PIN.
        AuthAPI_FPDiskBase auth(&transport, true);
        ASSERT_EQ(auth.verifyPIN(device(), &ctx, 0, kPin.data(), kPin.size()), cosret::OK);
        m_base = commands().size();
    }
    // Polls until the disk is done, presenting `finger`.
    COSAPI_RET enrol(FPAPI& api, int finger, _COSAPI_FPRecord* record) {
        // The finger stays on the sensor for the whole loop and is lifted before returning, so a
        // following enrolment starts with none present. The loop gives up after ten polls and then
        // returns the last waiting code, which makes a caller expecting OK fail instead of hang.
        disk->state.presentFinger(finger);
        COSAPI_RET ret = cosret::DEV_WAITING;
        for (int i = 0; i < 10 && (ret == cosret::DEV_WAITING || ret == cosret::DEV_FP_GOOD_FINGER);
             ++i) {
            ret = api.getEnrollFPState(device(), &ctx, nullptr, record);
        }
        disk->state.presentFinger(std::nullopt);
        return ret;
    }
    // The commands the disk read from `from` on, as command byte and data.
    std::vector<std::string> sent(size_t from = 0) const {
        std::vector<std::string> out;
        // `from` is an absolute index into commands(), not one counted from m_base. Taking the
        // larger of the two keeps the PIN commands of the set-up out of the result even with the
        // default of 0.
        for (size_t i = std::max(from, m_base); i < commands().size(); ++i) {
            out.push_back(ToHex(Bytes{commands()[i].command}) + ToHex(commands()[i].data));
        }
        return out;
    }
    // Answers list commands with `lists` in turn and every other command with success.
    void scriptLists(std::vector<Bytes> lists) {
        // The lambda owns its copy of the lists and a counter, so each scriptLists call starts
        // again at the first list. With two lists the requests get 0, 1, 1 and so on, since the
        // index stops at the last one. With an empty vector at(0) throws, so tests that pass {}
        // must not cause a list command.
        disk->onCommand = [this, lists, n = size_t{0}](const emu::DiskCommand& c) mutable {
            if (c.command == 0x05) {
                return answerOk(c, lists.at(std::min(n++, lists.size() - 1)));
            }
            // `reply` is read through `this` when the command arrives, so a test may change it
            // after calling scriptLists.
            return answerOk(c, reply);
        };
    }

    // Declared before `fp`, which holds its address: members are destroyed in reverse order, so
    // the transport outlives its user.
    BaseAPIEx_VexoTR transport;
    FPAPI_FPDiskBase fp{&transport, true};
    Bytes reply;
    // The commands of the set-up.
    size_t m_base = 0;
};

// The arguments are null as well, so getting BASEAPI_INVALID instead of an argument error shows
// that the transport is checked before them. With a transport but no parser, the same kind of
// calls give RECVPARSER_INVALID, again ahead of the null device, context and record.
TEST(DiskFPChecks, TransportThenParserComeFirst) {
    FPAPI_FPDiskBase base(nullptr, true);
    FPAPI_VexoDisk vexo(nullptr);
    FPAPI_FPDiskVRKO vrko(nullptr);
    for (FPAPI* api : std::initializer_list<FPAPI*>{&base, &vexo, &vrko}) {
        EXPECT_EQ(api->enrollFP(nullptr, nullptr, nullptr), cosret::BASEAPI_INVALID);
        EXPECT_EQ(api->getFPList(nullptr, nullptr, nullptr, nullptr), cosret::BASEAPI_INVALID);
        EXPECT_EQ(api->readFPName(nullptr, nullptr, nullptr, nullptr, nullptr),
                  cosret::BASEAPI_INVALID);
    }
    BaseAPIEx_VexoTR transport;
    ParserLessFP parserLess(&transport);
    unsigned char verified = 0;
    EXPECT_EQ(parserLess.abortFP(nullptr, nullptr), cosret::RECVPARSER_INVALID);
    EXPECT_EQ(parserLess.deleteFP(nullptr, nullptr, nullptr, 0), cosret::RECVPARSER_INVALID);
    EXPECT_EQ(parserLess.getFPVerifyState(nullptr, nullptr, nullptr, &verified),
              cosret::RECVPARSER_INVALID);
}

// The new slot is found by comparing the list read by enrollFP with the one read when the poll
// finishes. Before is always {1, 4}. After {1, 3, 4} the new slot is 3; after {1, 4} nothing
// differs, so the result is OK and the record keeps 99; after {0, 1, 4, 5} both 0 and 5 are new,
// which is too many for one record, and it holds the first of them, 0.
TEST_F(FPDiskFPTest, EnrolmentReportsTheSlotThatTheListsDiffer) {
    struct Case {
        Bytes after;
        COSAPI_RET ret;
        unsigned long slot;  // what `record` holds afterwards (it starts at 99)
    };
    const Case cases[] = {
        {hex("010304"), cosret::OK, 3},
        {hex("0104"), cosret::OK, 99},
        {hex("00010405"), cosret::BUFFER_TOO_SMALL, 0},
    };
    for (const Case& c : cases) {
        // Scripting again for each case resets the counter, so the first list goes to enrollFP and
        // the second to the poll.
        scriptLists({hex("0104"), c.after});
        ASSERT_EQ(fp.enrollFP(device(), &ctx, nullptr), cosret::OK);
        _COSAPI_FPRecord record = fpSlot(99);
        EXPECT_EQ(fp.getEnrollFPState(device(), &ctx, nullptr, &record), c.ret);
        EXPECT_EQ(record.type, COSAPI_FPRECORD_INDEX);
        EXPECT_EQ(record.index, c.slot) << ToHex(c.after);
    }
}

TEST_F(FPDiskFPTest, EnrolmentOnTheDiskWritesTheStartAndPollsAlone) {
    _COSAPI_FPRecord first = fpSlot(99);
    _COSAPI_FPRecord second = fpSlot(99);
    ASSERT_EQ(fp.enrollFP(device(), &ctx, nullptr), cosret::OK);
    // enrollFP has just written two commands, the list and the start, so `start - 2` below is the
    // index of the first enrolment's list.
    const size_t start = commands().size();
    EXPECT_EQ(enrol(fp, 1, &first), cosret::OK);
    ASSERT_EQ(fp.enrollFP(device(), &ctx, nullptr), cosret::OK);
    EXPECT_EQ(enrol(fp, 2, &second), cosret::OK);
    EXPECT_EQ(first.index, 0u);
    EXPECT_EQ(second.index, 1u);
    // Polls write nothing: after the start only the list of the finished poll is sent.
    EXPECT_EQ(sent(start - 2), (std::vector<std::string>{"05", "01", "05", "05", "01", "05"}));
}

TEST_F(FPDiskFPTest, AFailedListingSendsNoStart) {
    // Every command is refused: the list command 0x05 comes back as 0x85 with code 0x0C, which the
    // call reports as DEV_STORAGE_ERROR. Without the list from before, a new slot could not be
    // told from the old ones, so the start command 01 must not follow.
    disk->onCommand = [](const emu::DiskCommand& c) {
        return emu::DiskAnswer{static_cast<uint8_t>(c.command | 0x80), 0x0C, {}};
    };
    EXPECT_EQ(fp.enrollFP(device(), &ctx, nullptr), cosret::DEV_STORAGE_ERROR);
    EXPECT_EQ(sent(), std::vector<std::string>{"05"});
}

TEST_F(FPDiskFPTest, ABusyDiskIsWaitingAfterOneRead) {
    ASSERT_EQ(fp.enrollFP(device(), &ctx, nullptr), cosret::OK);
    // A busy answer is no error for the caller: it becomes DEV_WAITING and the record keeps its
    // 99, so the poll can simply be repeated.
    firmware.answerBusy(1);
    _COSAPI_FPRecord record = fpSlot(99);
    EXPECT_EQ(fp.getEnrollFPState(device(), &ctx, nullptr, &record), cosret::DEV_WAITING);
    EXPECT_EQ(firmware.busyAnswers(), 1u);
    EXPECT_EQ(record.index, 99u);
}

// The scripted reply 07 02 names two slots. With room for one the call returns BUFFER_TOO_SMALL,
// sets count to 2 and leaves the results untouched. With room for four it fills two entries and
// lowers count from 4 to 2.
TEST_F(FPDiskFPTest, VerificationResultsFollowTheArrayRules) {
    reply = hex("0702");
    scriptLists({});
    // The cast fixes the type of the null pointer, so overload resolution takes the form with a
    // verify message.
    ASSERT_EQ(fp.verifyFP(device(), &ctx, static_cast<const _COSAPI_VerifyFPMessage*>(nullptr)),
              cosret::OK);
    _COSAPI_VerifyFPResult results[4] = {};
    results[0].extraValue = 0xAB;
    unsigned long count = 1;
    EXPECT_EQ(fp.getVerifyFPState(device(), &ctx, nullptr, results, &count),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(results[0].record.type, COSAPI_FPRECORD_EMPTY);

    ASSERT_EQ(fp.verifyFP(device(), &ctx, static_cast<const _COSAPI_VerifyFPMessage*>(nullptr)),
              cosret::OK);
    count = 4;
    EXPECT_EQ(fp.getVerifyFPState(device(), &ctx, nullptr, results, &count), cosret::OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(results[0].record.index, 7u);
    EXPECT_EQ(results[1].record.index, 2u);
    EXPECT_EQ(results[1].record.type, COSAPI_FPRECORD_INDEX);
    // Only the record part of a result is written; the 0xAB put into extraValue before the first
    // call is still there after the second.
    EXPECT_EQ(results[0].extraValue, 0xABu);
    EXPECT_EQ(sent(), (std::vector<std::string>{"02", "02"}));

    EXPECT_EQ(fp.getVerifyFPState(device(), &ctx, nullptr, results, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(sent().size(), 2u);
}

TEST_F(FPDiskFPTest, VerificationStateOfAFinger) {
    ASSERT_EQ(fp.enrollFP(device(), &ctx, nullptr), cosret::OK);
    ASSERT_EQ(enrol(fp, 4, nullptr), cosret::OK);
    const _COSAPI_FPRecord enrolled = fpSlot(0);
    // The 7 is neither of the two expected values, so the 0 read afterwards must have been written
    // by the call.
    unsigned char verified = 7;
    EXPECT_EQ(fp.getFPVerifyState(device(), &ctx, &enrolled, &verified), cosret::OK);
    EXPECT_EQ(verified, 0);

    ASSERT_EQ(fp.verifyFP(device(), &ctx, static_cast<const _COSAPI_VerifyFPMessage*>(nullptr)),
              cosret::OK);
    disk->state.presentFinger(4);
    unsigned long count = 0;
    // One finger needs two polls here, the first still waiting. A null result array is accepted
    // and count alone is filled, from 0 to 1. The verified state of slot 0 changes from 0 to 1
    // only after this verification has finished.
    EXPECT_EQ(fp.getVerifyFPState(device(), &ctx, nullptr, nullptr, &count), cosret::DEV_WAITING);
    EXPECT_EQ(fp.getVerifyFPState(device(), &ctx, nullptr, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(fp.getFPVerifyState(device(), &ctx, &enrolled, &verified), cosret::OK);
    EXPECT_EQ(verified, 1);

    const _COSAPI_FPRecord three = fpSlot(3);
    EXPECT_EQ(fp.getFPVerifyState(device(), &ctx, &three, &verified), cosret::OK);
    // The command is 0x51 with one data byte: slot 3 travels as 0x30, the slot number in the upper
    // four bits.
    EXPECT_EQ(sent().back(), "5130");
    EXPECT_EQ(fp.getFPVerifyState(device(), &ctx, nullptr, &verified), cosret::ARGUMENTBAD);
}

// A null array asks for the number of slots and returns OK with 3. An array that is too small
// gives BUFFER_TOO_SMALL but also sets count to 3, so the next call can pass count on as it
// stands. A null count is refused before anything is sent, which is why only three listings are
// counted.
TEST_F(FPDiskFPTest, ListHandsOutSlotsUnderTheArrayRules) {
    reply = {};
    scriptLists({hex("020509")});
    unsigned long count = 0;
    EXPECT_EQ(fp.getFPList(device(), &ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 3u);
    _COSAPI_FPRecord records[3] = {};
    count = 2;
    EXPECT_EQ(fp.getFPList(device(), &ctx, records, &count), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(fp.getFPList(device(), &ctx, records, &count), cosret::OK);
    EXPECT_EQ(records[2].index, 9u);
    EXPECT_EQ(fp.getFPList(device(), &ctx, records, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(sent().size(), 3u);
}

// Records are checked as they are reached, not up front. In the third call slot 2 is already
// deleted when the data record behind it ends the call with ARGUMENTBAD, so an error does not mean
// that nothing changed. A length of 0 sends nothing, while a null array sends a single 03 without
// a slot byte, whatever the count.
TEST_F(FPDiskFPTest, DeleteGoesSlotBySlotAndStopsAtARecordOfData) {
    scriptLists({});
    _COSAPI_FPRecord records[2] = {fpSlot(2), fpSlot(3)};
    EXPECT_EQ(fp.deleteFP(device(), &ctx, records, 2), cosret::OK);
    EXPECT_EQ(fp.deleteFP(device(), &ctx, records, 0), cosret::OK);
    records[1].type = COSAPI_FPRECORD_DATA;
    records[1].data = nullptr;
    records[1].length = 0;
    EXPECT_EQ(fp.deleteFP(device(), &ctx, records, 2), cosret::ARGUMENTBAD);
    EXPECT_EQ(fp.deleteFP(device(), &ctx, nullptr, 5), cosret::OK);
    EXPECT_EQ(sent(), (std::vector<std::string>{"0302", "0303", "0302", "03"}));
}

TEST_F(FPDiskFPTest, DeleteOnTheDiskRemovesTheFinger) {
    ASSERT_EQ(fp.enrollFP(device(), &ctx, nullptr), cosret::OK);
    ASSERT_EQ(enrol(fp, 1, nullptr), cosret::OK);
    const _COSAPI_FPRecord enrolled = fpSlot(0);
    EXPECT_EQ(fp.deleteFP(device(), &ctx, &enrolled, 1), cosret::OK);
    // Starts at 5 so that the 0 must come from the listing.
    unsigned long count = 5;
    EXPECT_EQ(fp.getFPList(device(), &ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 0u);
}

// Each slot has an entry of 33 bytes: a length byte, then up to 32 characters padded with zeros.
// Slot 2 starts at 2 * 33 = 66 = 0x0042 and the size is 0x0021, both sent high byte first. For
// "abc" that leaves 29 zero bytes, the 58 digits below.
TEST_F(FPDiskFPTest, NamesTravelAsTheirEntries) {
    const _COSAPI_FPRecord two = fpSlot(2);
    ASSERT_EQ(fp.writeFPName(device(), &ctx, &two, "abc"), cosret::OK);
    EXPECT_EQ(sent().back(),
              "57"
              "00420021"
              "03616263" +
                  std::string(58, '0'));
    char name[40];
    std::memset(name, 'x', sizeof(name));
    // The length passed in counts the terminator, so "abc" needs 4. A length of 3 is refused and,
    // unlike the counts of the list calls, is not raised to the size needed.
    unsigned long length = 3;
    EXPECT_EQ(fp.readFPName(device(), &ctx, &two, name, &length), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 3u);
    length = 4;
    EXPECT_EQ(fp.readFPName(device(), &ctx, &two, name, &length), cosret::OK);
    EXPECT_EQ(sent().back(), "5600420021");
    EXPECT_EQ(length, 4u);
    // The fifth byte is still the 'x' of the memset: the call writes the name and its terminator
    // but not the padding of the entry.
    EXPECT_EQ(ToHex(Bytes(name, name + 5)), "6162630078");

    // Both limits at once: 32 characters fill the entry behind its length byte, and 199 is the
    // highest slot accepted, as the next test refuses 200.
    const std::string longest(32, 'n');
    const _COSAPI_FPRecord last = fpSlot(199);
    ASSERT_EQ(fp.writeFPName(device(), &ctx, &last, longest.c_str()), cosret::OK);
    length = sizeof(name);
    EXPECT_EQ(fp.readFPName(device(), &ctx, &last, name, &length), cosret::OK);
    EXPECT_EQ(std::string(name), longest);
}

// A name of 33 characters would need 34 bytes with its length byte, one more than an entry has. It
// is refused, not shortened, and like the other bad arguments it is caught before a command goes
// out.
TEST_F(FPDiskFPTest, NamesThatDoNotFitTheirEntryAreRefused) {
    const _COSAPI_FPRecord two = fpSlot(2);
    const _COSAPI_FPRecord beyond = fpSlot(200);
    _COSAPI_FPRecord data{};
    data.type = COSAPI_FPRECORD_DATA;
    char name[40];
    unsigned long length = sizeof(name);
    EXPECT_EQ(fp.writeFPName(device(), &ctx, &two, std::string(33, 'n').c_str()),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(fp.writeFPName(device(), &ctx, &beyond, "a"), cosret::ARGUMENTBAD);
    EXPECT_EQ(fp.writeFPName(device(), &ctx, &data, "a"), cosret::ARGUMENTBAD);
    EXPECT_EQ(fp.writeFPName(device(), &ctx, &two, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(fp.readFPName(device(), &ctx, &beyond, name, &length), cosret::ARGUMENTBAD);
    EXPECT_EQ(fp.readFPName(device(), &ctx, &two, name, nullptr), cosret::ARGUMENTBAD);
    EXPECT_TRUE(sent().empty());
}

TEST_F(FPDiskFPTest, ANameReplyMustHoldItsName) {
    const _COSAPI_FPRecord two = fpSlot(2);
    // Three replies that break the entry format: a length byte of 0x21 = 33, above the 32
    // characters possible; an entry one byte short; and one a byte too long, although its length
    // byte of 1 would be fine. The 64-byte buffer rules out a lack of room as the cause, and
    // `length` is left alone.
    for (const Bytes& entry : {Bytes(33, 0x21), Bytes(32, 0x01), Bytes(34, 0x01)}) {
        reply = entry;
        scriptLists({});
        char name[64];
        unsigned long length = sizeof(name);
        EXPECT_EQ(fp.readFPName(device(), &ctx, &two, name, &length), cosret::RECEIVE_DATA_INVALID)
            << entry.size();
        EXPECT_EQ(length, sizeof(name));
    }
}

TEST_F(FPDiskFPTest, AbortAndCalibrate) {
    scriptLists({});
    EXPECT_EQ(fp.abortFP(device(), &ctx), cosret::OK);
    EXPECT_EQ(fp.calibrateFP(device(), &ctx), cosret::OK);
    EXPECT_EQ(sent(), (std::vector<std::string>{"04", "07"}));
}

TEST_F(FPDiskFPTest, AfterAnAbortThePollAnswersTheAbort) {
    ASSERT_EQ(fp.enrollFP(device(), &ctx, nullptr), cosret::OK);
    ASSERT_EQ(fp.abortFP(device(), &ctx), cosret::OK);
    // The finger appears only after the abort, so an enrolment that was still running would pick
    // it up and show in the final list. OK from a poll therefore does not prove that a finger was
    // stored: the first one here merely reads the abort's success.
    disk->state.presentFinger(1);
    _COSAPI_FPRecord record = fpSlot(99);
    // The abort's own answer, then a disk with nothing running.
    EXPECT_EQ(fp.getEnrollFPState(device(), &ctx, nullptr, &record), cosret::OK);
    EXPECT_NE(fp.getEnrollFPState(device(), &ctx, nullptr, &record), cosret::OK);
    unsigned long count = 0;
    EXPECT_EQ(fp.getFPList(device(), &ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 0u);
}

class PlainFPDiskFPTest : public DiskApiTest {
  protected:
    // No channel key on the emulated side goes with the `false` given to the finger object below;
    // the two settings have to agree.
    PlainFPDiskFPTest() : DiskApiTest(std::nullopt) {}
    BaseAPIEx_VexoTR transport;
    FPAPI_FPDiskBase fp{&transport, false};
};

TEST_F(PlainFPDiskFPTest, WithoutTheFlagCommandsTravelPlain) {
    disk->onCommand = [](const emu::DiskCommand& c) { return answerOk(c, hex("04")); };
    unsigned long count = 0;
    EXPECT_EQ(fp.getFPList(device(), &ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(firmware.refusedSectors(), 0u);
}

class VexoFPTest : public DiskApiTest {
  protected:
    VexoFPTest() : DiskApiTest(disktest::kVexoKey) {}
    BaseAPIEx_Vexo transport;
    FPAPI_VexoDisk fp{&transport};
};

TEST_F(VexoFPTest, CommandsTravelUnderTheVexoKey) {
    // Two slots in the reply and a count of 2 show that command and answer were both understood
    // under this key and transport.
    disk->onCommand = [](const emu::DiskCommand& c) { return answerOk(c, hex("0408")); };
    unsigned long count = 0;
    EXPECT_EQ(fp.getFPList(device(), &ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 2u);
}

class VRKOFPTest : public DiskApiTest {
  protected:
    // The base class is built from vrko() before any member of this class exists, so that function
    // has to be static. The PIN is stored under number 2, the same number SetUp verifies.
    VRKOFPTest() : DiskApiTest(disktest::kTRKey, vrko()) { disk->state.setPin(2, kPin); }
    static emu::DiskSetup vrko() {
        emu::DiskSetup setup;
        setup.pinTypeByte = true;
        return setup;
    }
    void SetUp() override {
        DiskApiTest::SetUp();
        AuthAPI_FPDiskVRKO auth(&transport);
        ASSERT_EQ(auth.verifyPIN(device(), &ctx, 2, kPin.data(), kPin.size()), cosret::OK);
    }
    BaseAPIEx_VexoTR transport;
    FPAPI_FPDiskVRKO fp{&transport};
};

// This disk needs the caller to choose the slot, so a null message and a target that is not an
// index are refused. The start then carries the slot, 01 05 for slot 5, and the record reported at
// the end is that slot. No list is read before or after, unlike the enrolment of FPAPI_FPDiskBase.
TEST_F(VRKOFPTest, EnrolmentNamesItsSlotAndReportsIt) {
    _COSAPI_EnrollFPMessage message{};
    message.target.type = COSAPI_FPRECORD_DATA;
    EXPECT_EQ(fp.enrollFP(device(), &ctx, &message), cosret::ARGUMENTBAD);
    EXPECT_EQ(fp.enrollFP(device(), &ctx, nullptr), cosret::ARGUMENTBAD);
    // Taken after the refused calls, so the comparisons below count just the accepted enrolment.
    const size_t before = commands().size();

    message.target = fpSlot(5);
    ASSERT_EQ(fp.enrollFP(device(), &ctx, &message), cosret::OK);
    ASSERT_EQ(commands().size(), before + 1);
    EXPECT_EQ(ToHex(Bytes{commands().back().command}) + ToHex(commands().back().data), "0105");
    EXPECT_EQ(fp.getEnrollFPState(device(), &ctx, nullptr, nullptr), cosret::DEV_WAITING);
    disk->state.presentFinger(3);
    _COSAPI_FPRecord record = fpSlot(99);
    COSAPI_RET ret = cosret::DEV_WAITING;
    while (ret == cosret::DEV_FP_GOOD_FINGER || ret == cosret::DEV_WAITING) {
        ret = fp.getEnrollFPState(device(), &ctx, nullptr, &record);
    }
    EXPECT_EQ(ret, cosret::OK);
    EXPECT_EQ(record.type, COSAPI_FPRECORD_INDEX);
    EXPECT_EQ(record.index, 5u);
    EXPECT_EQ(disk->state.fingerIn(5), 3);
    // No listing: the start and nothing else was written.
    EXPECT_EQ(commands().size(), before + 1);
}

}  // namespace
