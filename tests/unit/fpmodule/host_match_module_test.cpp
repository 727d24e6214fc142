/*
 * Checks the host-matching module API against a scripted device, where 0x21 answers with a raw
 * frame or a bare status as each test chooses. enrol() and verifyWith() make the start and state
 * calls in the order the API needs; the tests then compare return codes, the commands sent and the
 * files left under the storage roots. Several tests concern the decision file that enrolment and
 * verification share: when it is read, passed over, kept or replaced.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/fpmodule/FPAPI_WBFMOHG3FPModule.h"
#include "COSAPI/fpmodule/LocalStorage.h"
#include "emulator/module/CaptureFamily.h"
#include "tests/support/ReadFault.h"
#include "tests/unit/fpmodule/CaptureModuleTestSupport.h"
#include "tests/unit/fpmodule/FPModuleTestSupport.h"
#include "tests/unit/fpmodule/HostMatchTestSupport.h"
#include "unit/synthetic/synthetic_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kStatusOK = 0x00;
// During a verification this status and kStatusNoFinger both come back to the caller as
// DEV_WAITING.
constexpr uint8_t kStatusWaiting = 0xF0;
constexpr uint8_t kStatusNoFinger = 0xF4;
constexpr int kRawWidth = fptest::HostMatchFiles::kRawWidth;
constexpr int kRawHeight = fptest::HostMatchFiles::kRawHeight;
constexpr uint64_t kEnrollCount = fptest::HostMatchFiles::kEnrollCount;
using fptest::HostMatchFiles;

// A raw frame of the module's sensor: the touch-th touch of the synthetic finger.
Bytes rawFrameOf(uint64_t finger, uint64_t touch) {
    return emu::touchFrame(synthtest::sharedFinger(finger), touch, emu::TouchQuality::Accepted,
                           emu::sensorFrameOf(emu::kCommon80Module));
}

class HostMatchModule : public fptest::ScriptedModuleTest {
  protected:
    void SetUp() override {
        fptest::ScriptedModuleTest::SetUp();
        api = files.moduleApi(&transport);
        // These two commands succeed unless a test says otherwise, which leaves 0x21 as the one
        // that the tests script for their captures.
        answer(0x20, kStatusOK);
        answer(0xF2, kStatusOK);
    }
    void TearDown() override {
        api.reset();
        fptest::ScriptedModuleTest::TearDown();
    }

    // Each 0x21 answers the next touch of `finger`, from `first` on.
    void presentFinger(uint64_t finger, uint64_t first = 0) {
        // The counter has to outlive this call, and a copied handler must go on with the same
        // count, so it is held by a shared pointer. With first at 100 the answers carry touches
        // 100, 101, 102 and so on.
        auto next = std::make_shared<uint64_t>(first);
        module->core().setHandler(0x21, [finger, next](const Bytes&) {
            return emu::CommandResult::answer(kStatusOK, rawFrameOf(finger, (*next)++));
        });
    }
    // 0x21 answers `status` without a frame.
    void presentNothing(uint8_t status) { answer(0x21, status); }

    // Returns the status that ended the enrolment. A refused start returns at once, before a
    // finger is presented, and leaves statuses empty. Good and redundant captures both ask for
    // another poll; anything else ends the loop, and 40 polls are the most it makes.
    COSAPI_RET enrol(uint64_t slot, uint64_t finger, std::vector<COSAPI_RET>* statuses = nullptr) {
        const _COSAPI_EnrollFPMessage message = fptest::enrollMessage(slot, kEnrollCount);
        COSAPI_RET ret = api->enrollFP(device, &ctx, &message);
        if (ret != cosret::OK) {
            return ret;
        }
        presentFinger(finger);
        for (int i = 0; i < 40; ++i) {
            _COSAPI_FPRecord record{};
            if (dataRecords) {
                const unsigned char data[2] = {0x01, 0x02};
                COSAPI_InitFPRecord_Data(&record, data, sizeof(data));
            }
            ret = api->getEnrollFPState(device, &ctx, nullptr, &record);
            if (statuses != nullptr) {
                statuses->push_back(ret);
            }
            if (ret == cosret::OK) {
                EXPECT_EQ(record.type, COSAPI_FPRECORD_INDEX);
                EXPECT_EQ(record.index, slot);
            }
            // Each round makes a record of its own, so it is freed before the loop goes on or
            // returns, whether it holds the data put in above or the slot written by the state
            // call.
            COSAPI_FreeFPRecord(&record);
            if (ret != cosret::DEV_FP_GOOD_FINGER && ret != cosret::DEV_FP_REDUNDANT) {
                return ret;
            }
        }
        return ret;
    }

    COSAPI_RET startVerify(uint64_t start, uint64_t count) {
        const _COSAPI_VerifyFPMessage message = fptest::rangeMessage(start, count);
        return api->verifyFP(device, &ctx, &message);
    }

    // A verification that sees the module wait once and then `finger`.
    COSAPI_RET verifyWith(uint64_t finger, _COSAPI_VerifyFPResult* results, unsigned long* count) {
        // The wait has to come first: a frame that arrives before the sensor has been seen empty
        // is not taken as the finger to verify.
        presentNothing(kStatusWaiting);
        EXPECT_EQ(api->getVerifyFPState(device, &ctx, nullptr, results, count),
                  cosret::DEV_WAITING);
        // Enrolment uses the touches from 0 on, one a poll and at most 40 of them, so touch 100 is
        // a frame that no template was made from. The match is thus between two different touches
        // of a finger.
        presentFinger(finger, 100);
        return api->getVerifyFPState(device, &ctx, nullptr, results, count);
    }

    std::string slotFile(uint64_t slot) const { return files.slotFile(slot); }
    std::string decisionFile() const { return files.decisionFile(); }
    static bool exists(const std::string& path) { return HostMatchFiles::exists(path); }

    // The state calls hand in data records of their own.
    bool dataRecords = false;
    HostMatchFiles files;
    const MOHStorageRoots& roots = files.roots;
    std::unique_ptr<FPAPI_WBFMOHG3FPModule> api;
};

TEST_F(HostMatchModule, EnrolmentTakesSixteenImagesAndKeepsTheTemplate) {
    std::vector<COSAPI_RET> statuses;
    ASSERT_EQ(enrol(3, 1, &statuses), cosret::OK);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), cosret::OK);
    // Taking 16 for kEnrollCount, 15 captures report a good finger and the last one reports OK.
    // Redundant ones may fall in between, so the good ones are counted and the sequence is not
    // compared.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), cosret::DEV_FP_GOOD_FINGER),
              static_cast<long>(kEnrollCount - 1));
    EXPECT_TRUE(exists(slotFile(3)));
    EXPECT_EQ(svctest::readWhole(decisionFile()).size(), 64u);
    // One image is saved for each poll, the redundant ones included, so the directory can hold
    // more than kEnrollCount entries.
    EXPECT_EQ(svctest::entries(roots.images + "enroll/").size(), statuses.size());
    // The enrolment ended: the module was told to abort and no state is left.
    EXPECT_EQ(sentCommands().back(), 0xF2);
    EXPECT_EQ(api->getEnrollFPState(device, &ctx, nullptr, nullptr), cosret::DEV_STATE_INVALID);
    _COSAPI_FPRecord listed[4] = {};
    unsigned long count = 4;
    ASSERT_EQ(api->getFPList(device, &ctx, listed, &count), cosret::OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(listed[0].index, 3u);
}

// The record that receives the enrolled slot drops the data it held (a leak under the
// leak checker otherwise).
TEST_F(HostMatchModule, TheEnrolledSlotReplacesTheDataOfTheCallersRecord) {
    dataRecords = true;
    ASSERT_EQ(enrol(5, 2), cosret::OK);
}

TEST_F(HostMatchModule, VerificationFindsTheSameFingerOnly) {
    ASSERT_EQ(enrol(0, 1), cosret::OK);
    ASSERT_EQ(enrol(1, 2), cosret::OK);
    ASSERT_EQ(startVerify(0, 2), cosret::OK);
    _COSAPI_VerifyFPResult results[2] = {};
    unsigned long count = 2;
    ASSERT_EQ(verifyWith(2, results, &count), cosret::OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(results[0].record.type, COSAPI_FPRECORD_INDEX);
    EXPECT_EQ(results[0].record.index, 1u);
    EXPECT_EQ(api->getVerifyFPState(device, &ctx, nullptr, results, &count),
              cosret::DEV_STATE_INVALID);

    ASSERT_EQ(startVerify(0, 2), cosret::OK);
    count = 2;
    // Finger 7 is in neither slot. The failed verification leaves count at the room of 2, where
    // the match above had set it to 1.
    EXPECT_EQ(verifyWith(7, results, &count), cosret::DEV_FP_COMMON_ERROR);
    EXPECT_EQ(count, 2u);
}

TEST_F(HostMatchModule, EveryCandidateIsComparedBeyondTheResultRoom) {
    ASSERT_EQ(enrol(4, 1), cosret::OK);
    ASSERT_EQ(enrol(5, 1), cosret::OK);
    ASSERT_EQ(startVerify(4, 2), cosret::OK);
    _COSAPI_VerifyFPResult results[2] = {};
    // The array has two entries but only one is offered. Both slots hold finger 1, so count comes
    // back as 2, the number of matches and not of entries written. A caller must therefore bound
    // its reading by its own room. The untouched type of results[1] shows that nothing was written
    // past that room.
    unsigned long count = 1;
    ASSERT_EQ(verifyWith(1, results, &count), cosret::OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(results[0].record.index, 4u);
    EXPECT_EQ(results[1].record.type, 0);
}

TEST_F(HostMatchModule, AFingerOnTheSensorBeforeTheStartIsNotTaken) {
    ASSERT_EQ(enrol(0, 1), cosret::OK);
    ASSERT_EQ(startVerify(0, 1), cosret::OK);
    // The sensor has not been seen empty since the start, so this frame is passed over and
    // reported as waiting, though it would match slot 0.
    presentFinger(1, 100);
    unsigned long count = 1;
    _COSAPI_VerifyFPResult result{};
    EXPECT_EQ(api->getVerifyFPState(device, &ctx, nullptr, &result, &count), cosret::DEV_WAITING);
    EXPECT_EQ(result.record.type, 0);
    presentNothing(kStatusNoFinger);
    EXPECT_EQ(api->getVerifyFPState(device, &ctx, nullptr, &result, &count), cosret::DEV_WAITING);
    presentNothing(kStatusWaiting);
    EXPECT_EQ(api->getVerifyFPState(device, &ctx, nullptr, &result, &count), cosret::DEV_WAITING);
    // The same touch 100 that was passed over at first is now taken, because the module reported
    // an empty sensor in between.
    presentFinger(1, 100);
    EXPECT_EQ(api->getVerifyFPState(device, &ctx, nullptr, &result, &count), cosret::OK);
    EXPECT_EQ(result.record.index, 0u);
}

// A slot whose template cannot be read matches nothing; the others still match, and
// a verification of none but such slots ends as one without a match.
TEST_F(HostMatchModule, AMissingSlotIsSkipped) {
    ASSERT_EQ(enrol(0, 1), cosret::OK);
    // The range covers slots 0 and 1, and slot 1 was never enrolled.
    ASSERT_EQ(startVerify(0, 2), cosret::OK);
    unsigned long count = 1;
    EXPECT_EQ(verifyWith(1, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 1u);

    // Slot 1 is now the whole range, yet the start succeeds and a finger is still asked for. The
    // outcome is the ordinary one of no match, with the abort sent and the state ended, so a
    // caller needs no special case for missing templates.
    ASSERT_EQ(startVerify(1, 1), cosret::OK);
    count = 1;
    const size_t before = sent().size();
    EXPECT_EQ(verifyWith(1, nullptr, &count), cosret::DEV_FP_COMMON_ERROR);
    EXPECT_EQ(sentCommands().back(), 0xF2);
    EXPECT_GT(sent().size(), before);
    EXPECT_EQ(api->getVerifyFPState(device, &ctx, nullptr, nullptr, &count),
              cosret::DEV_STATE_INVALID);
}

// A decision file that cannot be used is passed over as a missing one (read neither
// whole nor in part when it is larger): host matching goes on, and the file is left
// for the next enrolment to replace.
TEST_F(HostMatchModule, DecisionDataThatCannotBeUsedIsPassedOverAsAMissingOne) {
    ASSERT_EQ(enrol(0, 1), cosret::OK);
    const std::string data = svctest::readWhole(decisionFile());
    ASSERT_EQ(data.size(), 64u);
    std::vector<svctest::OddEntry> kinds = svctest::oddEntries();
    // Enrolment writes 64 bytes, so 65 is the smallest size that is too large.
    kinds.push_back({"one byte more",
                     [](const std::string& p) { svctest::writeText(p, std::string(65, 'd')); }});
    kinds.push_back({"cut to 3 bytes", [](const std::string& p) { svctest::writeText(p, "ddd"); }});
    kinds.push_back({"symlink to itself",
                     [](const std::string& p) { ASSERT_EQ(symlink(p.c_str(), p.c_str()), 0); }});
    kinds.push_back({"1 GiB sparse", [](const std::string& p) {
                         svctest::writeText(p, "");
                         // Extending the file by truncate leaves it sparse: it reports 1 GiB
                         // without filling the disk, so a reader that sized its buffer by the file
                         // would show up here.
                         ASSERT_EQ(truncate(p.c_str(), off_t{1} << 30), 0);
                     }});
    for (const svctest::OddEntry& kind : kinds) {
        // remove takes away a symlink itself and not its target, so the next kind is made under a
        // name that is free again, even after the link to itself.
        std::remove(decisionFile().c_str());
        kind.make(decisionFile());
        EXPECT_EQ(startVerify(0, 1), cosret::OK) << kind.name;
        _COSAPI_EnrollFPMessage message{};
        COSAPI_InitFPRecord_Index(&message.target, 1);
        EXPECT_EQ(api->enrollFP(device, &ctx, &message), cosret::OK) << kind.name;
        // Neither start may delete or replace the entry. Only its presence is checked, since some
        // kinds, such as the link to itself, cannot be read.
        EXPECT_TRUE(svctest::present(decisionFile())) << kind.name;
    }
    std::remove(decisionFile().c_str());
    // The starts above stopped before a capture. This enrolment runs to its end and saves its
    // data, which turns the file of 65 bytes into one of 64.
    svctest::writeText(decisionFile(), data + "x");
    ASSERT_EQ(enrol(1, 2), cosret::OK);
    EXPECT_EQ(svctest::readWhole(decisionFile()).size(), 64u);
}

// A decision file that is there but fails to read is kept: the start fails and sends
// nothing, no enrolment replaces the file with data learned afresh, and the next start
// reads it again. A failing disk may fail the look at the file after its read as well.
TEST_F(HostMatchModule, DecisionDataThatFailsToReadIsKeptForTheNextStart) {
    ASSERT_EQ(enrol(0, 1), cosret::OK);
    struct stat before;
    ASSERT_EQ(stat(decisionFile().c_str(), &before), 0);
    const std::string learned = svctest::readWhole(decisionFile());
    for (const bool lookFails : {false, true}) {
        SCOPED_TRACE(lookFails ? "its stat fails as well" : "its read fails");
        const size_t sentBefore = sent().size();
        // A fault serves one read, so it is armed again for each of the two starts below. With
        // lookFails the next stat of the file fails too, which must not make a file that exists
        // pass for a missing one.
        const auto fault = [&] {
            testsupport::readFaultOnce(decisionFile().c_str());
            if (lookFails) {
                testsupport::statFaultOnce(decisionFile().c_str());
            }
        };
        fault();
        EXPECT_EQ(startVerify(0, 1), cosret::UNKOWN);
        fault();
        // The start itself fails, so enrol() returns before it presents a finger, and nothing is
        // sent or stored for slot 1.
        EXPECT_EQ(enrol(1, 2), cosret::UNKOWN);
        EXPECT_EQ(sent().size(), sentBefore);
        EXPECT_EQ(api->getEnrollFPState(device, &ctx, nullptr, nullptr), cosret::DEV_STATE_INVALID);
        EXPECT_FALSE(exists(slotFile(1)));
        struct stat after;
        ASSERT_EQ(stat(decisionFile().c_str(), &after), 0);
        // An unchanged inode shows that no new file was renamed into place; equal contents alone
        // would not tell that.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(svctest::readWhole(decisionFile()), learned);
    }

    // No fault is armed any more, so the same enrolment that failed above now goes through with
    // the file that was kept.
    ASSERT_EQ(enrol(1, 2), cosret::OK);
    EXPECT_EQ(svctest::readWhole(decisionFile()), learned);
}

// Only names that a killed write leaves are removed, once, as the algorithm first starts.
TEST_F(HostMatchModule, LeftoversOfAKilledDecisionWriteAreRemovedAtTheFirstStart) {
    const std::string directory = roots.algorithm + "/RA520/";
    ASSERT_EQ(LocalStorage::mkdirs(directory.c_str()), cosret::OK);
    // The three names share a prefix, but just this one goes on with .tmp. and six characters. The
    // other two must outlive the clean-up, so matching by prefix alone would be too broad.
    svctest::writeText(directory + ".dec_data.bin.tmp.Ab3xYz", "half");
    svctest::writeText(directory + ".dec_data.bin.kept-file", "kept");
    svctest::writeText(directory + ".dec_data.bin.backup", "kept");
    // No slot is enrolled here. The start still succeeds, as a missing template is skipped, and it
    // is enough to trigger the clean-up.
    EXPECT_EQ(startVerify(0, 1), cosret::OK);
    EXPECT_EQ(svctest::entries(directory),
              std::vector<std::string>({".dec_data.bin.backup", ".dec_data.bin.kept-file"}));
}

TEST_F(HostMatchModule, RefusedStartsSendNothing) {
    _COSAPI_EnrollFPMessage message{};
    unsigned char bytes[4] = {1, 2, 3, 4};
    // Enrolment goes into a numbered slot, so a target that carries data instead of an index is
    // refused.
    message.target.type = COSAPI_FPRECORD_DATA;
    message.target.data = bytes;
    message.target.length = sizeof(bytes);
    EXPECT_EQ(api->enrollFP(device, &ctx, &message), cosret::ARGUMENTBAD);
    EXPECT_EQ(api->enrollFP(device, &ctx, nullptr), cosret::ARGUMENTBAD);
    _COSAPI_VerifyFPMessage verify{};
    verify.mode = 3;
    EXPECT_EQ(api->verifyFP(device, &ctx, &verify), cosret::ARGUMENTBAD);
    // The list mode is valid in itself, but the message still has a null list and a count of 0.
    verify.mode = COSAPI_VERIFY_LIST;
    EXPECT_EQ(api->verifyFP(device, &ctx, &verify), cosret::ARGUMENTBAD);
    // A range of 2^64 - 1 slots cannot be held in memory. The call has to answer with an error
    // code and not let an allocation failure escape to the caller.
    EXPECT_EQ(startVerify(0, UINT64_MAX), cosret::HOST_MEMORY);
    EXPECT_TRUE(sent().empty());
    unsigned long count = 0;
    EXPECT_EQ(api->getVerifyFPState(device, &ctx, nullptr, nullptr, &count),
              cosret::DEV_STATE_INVALID);
    // The refused starts sent nothing, but a state call without a running operation still sends
    // the abort, which is thus the sole command of the test.
    EXPECT_EQ(sentCommands(), Bytes({0xF2}));
}

TEST_F(HostMatchModule, AShortFrameIsRefused) {
    _COSAPI_EnrollFPMessage message{};
    COSAPI_InitFPRecord_Index(&message.target, 0);
    ASSERT_EQ(api->enrollFP(device, &ctx, &message), cosret::OK);
    // The status is good and the frame lacks one byte of width times height, so its length is the
    // one sign that it is unusable.
    answer(0x21, kStatusOK, Bytes(kRawWidth * kRawHeight - 1, 0x80));
    EXPECT_EQ(api->getEnrollFPState(device, &ctx, nullptr, nullptr), cosret::RECEIVE_DATA_INVALID);
    // The refused frame also ends the enrolment on the device, which would otherwise be left in
    // its capture state.
    EXPECT_EQ(sentCommands().back(), 0xF2);
}

TEST_F(HostMatchModule, DeletingEmptiesTheStore) {
    unsigned long count = 0;
    // Deleting everything from a store that holds nothing is a success and not an error.
    EXPECT_EQ(api->deleteFP(device, &ctx, nullptr, 0), cosret::OK);
    ASSERT_EQ(enrol(2, 1), cosret::OK);
    ASSERT_EQ(enrol(9, 2), cosret::OK);
    const _COSAPI_FPRecord nine{COSAPI_FPRECORD_INDEX, {9}, 0};
    EXPECT_EQ(api->deleteFP(device, &ctx, &nine, 1), cosret::OK);
    EXPECT_FALSE(exists(slotFile(9)));
    EXPECT_TRUE(exists(slotFile(2)));
    EXPECT_EQ(api->deleteFP(device, &ctx, nullptr, 0), cosret::OK);
    EXPECT_EQ(api->getFPList(device, &ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 0u);
}

}  // namespace
