/*
 * Plays scripted device answers to three fingerprint key classes and checks what each operation
 * returns, what it writes to the caller's variables and which command bytes it sends. The three
 * keys of the fixture share one transport, and the script both supplies the answers in order and
 * records the requests, so a test resets it wherever it compares or counts afresh. Several
 * operations take more than one command: enrolment reads the template list before it starts, and a
 * later state call reads the list again to find what was added. Many tests pin down what stays
 * untouched when a call fails.
 */
#include <functional>

#include "COSAPI/devices/FPAPI_HIDMOSSKFModule.h"
#include "COSAPI/devices/FPAPI_Key.h"
#include "COSAPI/devices/FPAPI_ModuleKey.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "tests/keys/KeyTestSupport.h"

namespace {

using namespace keytest;

// The texts as the key reads them.
const std::string kEnrollText = "75 32 66 20 65 6E 72 6F 6C 6C 20 66 70";
// Each of the three texts is 13 bytes long, which is the 0D length byte in front of them in the
// expected commands. A changed text needs that byte changed too.
const std::string kVerifyText = "75 32 66 20 76 65 72 69 66 79 20 66 70";
const std::string kDeleteText = "75 32 66 20 64 65 6C 65 74 65 20 66 70";

// The transport is declared before the keys that receive its address, so it is constructed first
// and destroyed last. The module key classes send no text in their commands, which is the main
// difference the expected bytes show.
class TextKeyTest : public KeyTest {
  protected:
    // The pointer refers to a member of the same transport, so it stays valid for the whole test.
    // GoogleTest builds a new fixture for each test, so a test that clears the pointer does not
    // affect the next one.
    void SetUp() override {
        KeyTest::SetUp();
        // A channel key is set, so a command that passes none shows.
        transport.m_curCryptParam = &transport.m_cryptParam;
    }

    // The record is value-initialised, so every field other than type and index starts at zero.
    // The index counts from 0, while delete commands carry index + 1: slot 7 is sent as 08.
    static _COSAPI_FPRecord slot(uint64_t index) {
        _COSAPI_FPRecord record{};
        record.type = COSAPI_FPRECORD_INDEX;
        record.index = index;
        return record;
    }

    BaseAPIEx_HIDKey transport;
    FPAPI_Key key{&transport};
    FPAPI_ModuleKey moduleKey{&transport};
    FPAPI_HIDMOSSKFModule mosKey{&transport};
};

// One row of the command table. The call is stored and made later, after its answers are queued.
// The lists apdus and channel run in parallel, one entry for each command the operation is
// expected to send.
struct TextCommandCase {
    const char* name;
    std::function<COSAPI_RET()> run;
    std::vector<KeyAnswer> answers;
    std::vector<std::string> apdus;
    std::vector<bool> channel;  // per command: the channel parameter passed
};

// The image row of the text key shows a whole sequence: FE 77 starts the capture, FE 78 00 polls
// and is told F1 with 2 blocks, FE 78 01 00 and FE 78 01 01 fetch blocks 0 and 1, and FE 10
// cancels. The first four pass the channel parameter and the cancel does not.
TEST_F(TextKeyTest, SendsTheExactCommandOfEveryOperation) {
    // Slot 7 appears twice in the module key's delete command: as 08 in the parameter byte, which
    // is index + 1, and as 07 in the one data byte.
    const _COSAPI_FPRecord seven = slot(7);
    const unsigned char data[3] = {1, 2, 3};
    unsigned char buffer[64];
    unsigned long length = sizeof(buffer);
    unsigned long count = 0;
    const KeyAnswer ok = KeyAnswer::reply();
    // The lambdas capture by reference, so they share buffer, length and count, and run only in
    // the loop below. Both enrol rows expect two commands because the list is read before the
    // enrolment starts. A null record pointer stands for deleting everything, even with a count of
    // 5 as in the module key's row.
    const std::vector<TextCommandCase> cases = {
        {"key enrol",
         [&] { return key.enrollFP(device, &ctx, nullptr); },
         {KeyAnswer::reply({}), ok},
         {"FE 76 80 00 00 00 00", "FE 71 00 00 00 00 0D " + kEnrollText},
         {false, false}},
        {"key enrol state",
         [&] { return key.getEnrollFPState(device, &ctx, nullptr, nullptr); },
         {KeyAnswer::state(0xF0)},
         {"FE 75 00 00 00 00 01"},
         {false}},
        {"key match",
         [&] { return key.verifyFP(device, &ctx, nullptr); },
         {ok},
         {"FE 72 00 00 00 00 0D " + kVerifyText},
         {false}},
        {"key match state",
         [&] { return key.getVerifyFPState(device, &ctx, nullptr, nullptr, &count); },
         {KeyAnswer::state(0xF0)},
         {"FE 75 00 00 00 00 01"},
         {false}},
        {"key cancel", [&] { return key.abortFP(device, &ctx); }, {ok}, {"FE 10 00 00"}, {false}},
        {"key list",
         [&] { return key.getFPList(device, &ctx, nullptr, &count); },
         {ok},
         {"FE 76 80 00 00 00 00"},
         {false}},
        {"key delete all",
         [&] { return key.deleteFP(device, &ctx, nullptr, 0); },
         {ok},
         {"FE 73 00 00 00 00 0D " + kDeleteText},
         {false}},
        {"key image",
         [&] { return key.getSensorImage(device, &ctx, 3, nullptr, &length); },
         {ok, KeyAnswer::reply({0xF1, 2}), KeyAnswer::reply({1}), KeyAnswer::reply({2}), ok},
         {"FE 77 00 00", "FE 78 00 00", "FE 78 01 00", "FE 78 01 01", "FE 10 00 00"},
         {true, true, true, true, false}},
        {"module enrol",
         [&] { return moduleKey.enrollFP(device, &ctx, nullptr); },
         {ok, ok},
         {"FE 76 80 00 00 00 00", "FE 71 00 00 00 00 00"},
         {false, false}},
        {"module enrol state",
         [&] { return moduleKey.getEnrollFPState(device, &ctx, nullptr, nullptr); },
         {KeyAnswer::state(0xF0)},
         {"FE 75 00 00 00 00 01"},
         {false}},
        {"module match",
         [&] { return moduleKey.verifyFP(device, &ctx, nullptr); },
         {ok},
         {"FE 72 00 00 00 00 00"},
         {false}},
        {"module match state",
         [&] { return moduleKey.getVerifyFPState(device, &ctx, nullptr, nullptr, &count); },
         {KeyAnswer::state(0xF1), ok},
         {"FE 75 00 00 00 00 00", "FE 75 01 00 00 00 00"},
         {false, false}},
        {"module cancel",
         [&] { return moduleKey.abortFP(device, &ctx); },
         {ok},
         {"FE 74 00 00 00 00 00"},
         {false}},
        {"module delete all",
         [&] { return moduleKey.deleteFP(device, &ctx, nullptr, 5); },
         {ok},
         {"FE 73 00 00 00 00 00"},
         {false}},
        {"module delete one",
         [&] { return moduleKey.deleteFP(device, &ctx, &seven, 1); },
         {ok},
         {"FE 73 01 08 00 00 01 07"},
         {false}},
        {"module export data",
         [&] { return moduleKey.getEnrollFPData(device, &ctx, buffer, &length); },
         {ok},
         {"FE 7F 00 00 00 00 00"},
         {false}},
        {"module export template",
         [&] { return moduleKey.getEnrollFPModule(device, &ctx, buffer, &length); },
         {ok},
         {"FE 7D 00 00 00 00 00"},
         {false}},
        {"module import data",
         [&] { return moduleKey.importFPData(device, &ctx, data, 3); },
         {ok},
         {"FE 7E 00 00 00 00 03 01 02 03"},
         {false}},
        {"module import template",
         [&] { return moduleKey.importFPModule(device, &ctx, data, 0); },
         {ok},
         {"FE 7C 00 00 00 00 00"},
         {false}},
        {"module enrol image",
         [&] { return moduleKey.enrollImage(device, &ctx); },
         {ok},
         {"FE 77 00 00 00 00 00"},
         {false}},
        {"module image",
         [&] { return moduleKey.getSensorImage(device, &ctx, 1, nullptr, &length); },
         {KeyAnswer::reply({1}), KeyAnswer::reply({9})},
         {"FE 79 00 00 00 00 00", "FE 79 01 00 00 00 00"},
         {false, false}},
        {"module key cancel",
         [&] { return mosKey.abortFP(device, &ctx); },
         {ok},
         {"80 F4 00 00 00 00 00"},
         {true}},
    };
    for (const TextCommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the case with no answers or requests left from the previous one, so the
        // comparisons below see only this case's commands.
        script().reset();
        for (const KeyAnswer& answer : c.answers) {
            script().push(answer);
        }
        // Operations write their result size here; the image size query, for one, replaces it.
        // Restoring 64 gives each case the true size of the buffer.
        length = sizeof(buffer);
        const COSAPI_RET ret = c.run();
        // Both codes pass because the table mixes completed operations with state polls answered
        // F0, which means the key is still waiting.
        EXPECT_TRUE(ret == cosret::OK || ret == cosret::DEV_WAITING) << std::hex << ret;
        EXPECT_EQ(sent(), c.apdus);
        const std::vector<KeyRequest> requests = script().requests();
        // The comparison of sent commands does not stop the test when it fails, so the lists may
        // differ in length here. Checking both bounds keeps the index inside each.
        for (size_t i = 0; i < requests.size() && i < c.channel.size(); ++i) {
            EXPECT_EQ(requests[i].crypt != nullptr, c.channel[i]) << i;
            EXPECT_EQ(requests[i].framing.kind, "hid");
            // The one case on mosKey uses channel 0xD0 and all others use 0xC0. It is picked out
            // by its name, so renaming that row in the table means changing this string too.
            const bool skfChannel = std::string(c.name) == "module key cancel";
            EXPECT_EQ(requests[i].framing.channel, skfChannel ? 0xD0 : 0xC0);
        }
    }
}

// Each reply byte is one slot number, so five bytes mean five records. With room for three the
// call writes no record but raises count to 5, which tells the caller how many to allocate before
// asking again.
TEST_F(TextKeyTest, KeyListHonoursTheCallersCapacity) {
    _COSAPI_FPRecord records[5] = {};
    unsigned long count = 3;
    script().push(KeyAnswer::reply({1, 2, 3, 4, 5}));
    EXPECT_EQ(key.getFPList(device, &ctx, records, &count), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(records[0].type, COSAPI_FPRECORD_EMPTY);
    script().push(KeyAnswer::reply({1, 2, 3, 4, 5}));
    count = 5;
    ASSERT_EQ(key.getFPList(device, &ctx, records, &count), cosret::OK);
    // The list byte is taken over as the index without a shift, unlike the delete command, which
    // adds 1.
    EXPECT_EQ(records[4].index, 5u);
    EXPECT_EQ(key.getFPList(device, &ctx, records, nullptr), cosret::ARGUMENTBAD);
}

TEST_F(TextKeyTest, ModuleListTakesWholeIdentifiersAndKeepsTheCallersBuffers) {
    // An identifier is 32 bytes, so 70 bytes hold two of them and the last 6 are dropped. The
    // second part is 38 bytes long to supply that remainder.
    Bytes reply = userID(32);
    const Bytes second = userID(38);
    reply.insert(reply.end(), second.begin(), second.end());  // 70 bytes: two identifiers
    unsigned long count = 0;
    script().push(KeyAnswer::reply(reply));
    // With no record array the call only counts, so the incoming count of 0 is not treated as a
    // capacity that is too small.
    ASSERT_EQ(moduleKey.getFPList(device, &ctx, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 2u);

    // One short: the caller's records are left as they are, buffers included.
    _COSAPI_FPRecord* records = nullptr;
    ASSERT_EQ(COSAPI_NewFPRecord(2, &records), cosret::OK);
    const unsigned char old[4] = {9, 9, 9, 9};
    ASSERT_EQ(COSAPI_InitFPRecord_Data(&records[0], old, 4), cosret::OK);
    // Keeping the pointer lets the test tell an untouched buffer from one that was freed and
    // replaced by another with the same content.
    unsigned char* kept = records[0].data;
    count = 1;
    script().push(KeyAnswer::reply(reply));
    EXPECT_EQ(moduleKey.getFPList(device, &ctx, records, &count), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(records[0].data, kept);
    EXPECT_EQ(records[0].data[0], 9);

    // A short buffer and a slot record each become a 32-byte identifier.
    records[1] = slot(0x1000);
    count = 2;
    script().push(KeyAnswer::reply(reply));
    ASSERT_EQ(moduleKey.getFPList(device, &ctx, records, &count), cosret::OK);
    // Both records must end up as data, including the second, which went in as a slot index. The
    // fatal checks on type and length protect the 32-byte read that follows.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(records[i].type, COSAPI_FPRECORD_DATA);
        ASSERT_EQ(records[i].length, 32u);
    }
    // The second record holds the first 32 bytes of the 38 appended, which shows that the tail did
    // not shift or lengthen it.
    EXPECT_EQ(Bytes(records[1].data, records[1].data + 32),
              Bytes(second.begin(), second.begin() + 32));
    // The array came from COSAPI_NewFPRecord with a count of 2, so it is given back through the
    // matching call with the same count.
    COSAPI_DeleteFPRecord(records, 2);
}

// Validation has to cover the whole array first, because a deletion already sent cannot be taken
// back when a later record turns out to be bad.
TEST_F(TextKeyTest, DeletionChecksEveryRecordBeforeSendingAny) {
    // Slots 0, 4 and 9 go out as 01, 05 and 0A. The shift matters for slot 0, since a parameter of
    // 00 is the command that deletes all templates.
    const _COSAPI_FPRecord three[3] = {slot(0), slot(4), slot(9)};
    script().setDefault(KeyAnswer::reply());
    ASSERT_EQ(key.deleteFP(device, &ctx, three, 3), cosret::OK);
    EXPECT_EQ(sent(), (std::vector<std::string>{"FE 73 01 00 00 00 0D " + kDeleteText,
                                                "FE 73 05 00 00 00 0D " + kDeleteText,
                                                "FE 73 0A 00 00 00 0D " + kDeleteText}));

    // Slot 255 would need 256 in a one-byte parameter, and the low byte of that is 00, the value
    // for deleting everything. It stands after a valid slot 0, so a check made record by record
    // while sending would already have deleted that one.
    _COSAPI_FPRecord refused[3] = {slot(0), slot(255), slot(9)};
    script().reset();
    EXPECT_EQ(key.deleteFP(device, &ctx, refused, 3), cosret::ARGUMENTBAD);
    refused[1].type = COSAPI_FPRECORD_DATA;
    refused[1].data = nullptr;
    EXPECT_EQ(key.deleteFP(device, &ctx, refused, 3), cosret::ARGUMENTBAD);
    // A real array with a count of 0 is an error. Only a null array asks for all templates to be
    // deleted, so an empty selection does not turn into a full wipe.
    EXPECT_EQ(key.deleteFP(device, &ctx, three, 0), cosret::ARGUMENTBAD);
    // The module key deletes one chosen record per call, so two are refused although both are
    // valid slots.
    EXPECT_EQ(moduleKey.deleteFP(device, &ctx, three, 2), cosret::ARGUMENTBAD);
    const _COSAPI_FPRecord high = slot(255);
    EXPECT_EQ(moduleKey.deleteFP(device, &ctx, &high, 1), cosret::ARGUMENTBAD);
    // Covers the five refusals since the reset, on both keys: none of them reached the device.
    EXPECT_EQ(script().requestCount(), 0u);

    // The first failure ends the deletions.
    script().push({KeyAnswer::reply(), KeyAnswer::status(0x6A88)});
    // The second status, 0x6A88, becomes the result. Two requests for three records show that slot
    // 9 was not tried, while the deletion of slot 0 had already gone out.
    EXPECT_EQ(key.deleteFP(device, &ctx, three, 3), cosret::DEV_DATA_NOT_FOUND);
    EXPECT_EQ(script().requestCount(), 2u);
}

TEST_F(TextKeyTest, KeyImageCaptureIsBoundedAndAlwaysCancelled) {
    unsigned char image[8000];
    unsigned long length = sizeof(image);
    // Refused arguments start nothing.
    EXPECT_EQ(key.getSensorImage(device, &ctx, 1, image, &length), cosret::NOT_SUPPORTED);
    // This key refuses 1 as the third argument and takes 3, and the module key does the reverse.
    // The length pointer is required in any case, as it carries the capacity in and the size out.
    EXPECT_EQ(key.getSensorImage(device, &ctx, 3, image, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 0u);

    // Two blocks after a few waiting polls.
    script().push({KeyAnswer::reply(), KeyAnswer::state(0xF0), KeyAnswer::state(0xF4),
                   KeyAnswer::reply({0xF1, 2}), KeyAnswer::reply(Bytes(3400, 7)),
                   KeyAnswer::reply(Bytes(10, 8)), KeyAnswer::reply()});
    // The states F0 and F4 keep the polling going, and F1 with 2 announces two blocks. They are
    // joined in order: 3400 + 10 = 3410 bytes. The last queued answer is for the cancel.
    ASSERT_EQ(key.getSensorImage(device, &ctx, 3, image, &length), cosret::OK);
    EXPECT_EQ(length, 3410u);
    EXPECT_EQ(image[3409], 8);
    EXPECT_EQ(sent().back(), "FE 10 00 00");

    // The field capacity is the length passed in and lengthAfter the length expected back. They
    // are equal wherever the call fails, so a buffer that is too small is not told the size
    // needed, unlike with the module key's image.
    struct Case {
        const char* name;
        std::vector<KeyAnswer> answers;
        unsigned long capacity;
        COSAPI_RET expected;
        unsigned long lengthAfter;
    };
    // A block may hold 3400 bytes, so 3401 is rejected even though the buffer has room for 8000.
    // Zero blocks is a valid, empty image, but a state F1 without its count byte is not.
    const Case cases[] = {
        {"block too long",
         {KeyAnswer::reply(), KeyAnswer::reply({0xF1, 1}), KeyAnswer::reply(Bytes(3401, 1))},
         8000,
         cosret::IN_DATA_INVALID,
         8000},
        {"no blocks", {KeyAnswer::reply(), KeyAnswer::reply({0xF1, 0})}, 8000, cosret::OK, 0},
        {"short buffer",
         {KeyAnswer::reply(), KeyAnswer::reply({0xF1, 1}), KeyAnswer::reply(Bytes(20, 1))},
         19,
         cosret::BUFFER_TOO_SMALL,
         19},
        {"state without block count",
         {KeyAnswer::reply(), KeyAnswer::reply({0xF1})},
         8000,
         cosret::IN_DATA_INVALID,
         8000},
        {"capture fails",
         {KeyAnswer::reply(), KeyAnswer::state(0xF3)},
         8000,
         cosret::DEV_OP_CANCEL,
         8000},
        {"capture refused", {KeyAnswer::status(0x6985)}, 8000, cosret::DEV_STATE_INVALID, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script().reset();
        // The default answers the cancel, for which the rows queue nothing.
        script().setDefault(KeyAnswer::reply());
        for (const KeyAnswer& answer : c.answers) {
            script().push(answer);
        }
        length = c.capacity;
        EXPECT_EQ(key.getSensorImage(device, &ctx, 3, image, &length), c.expected);
        EXPECT_EQ(length, c.lengthAfter);
        // The cancel is the last command in every row, even where the start itself was refused
        // with 0x6985.
        EXPECT_EQ(sent().back(), "FE 10 00 00");
    }

    // A key that keeps waiting is given up on, and cancelled.
    script().reset();
    script().push(KeyAnswer::reply());
    // With this default every poll is told to wait, and so is the cancel. The result must still be
    // the timeout and not something taken from the cancel's answer.
    script().setDefault(KeyAnswer::state(0xF0));
    ctx.timeout = 321;
    EXPECT_EQ(key.getSensorImage(device, &ctx, 3, image, &length), cosret::DEV_TIMEOUT);
    // The two extra requests are the start before the polls and the cancel after them.
    EXPECT_EQ(script().requestCount(), FPAPI_Key::kMaxCapturePolls + 2);
    EXPECT_EQ(sent().back(), "FE 10 00 00");
    // The odd value 321 makes it visible that the cancel goes out with the caller's own timeout.
    EXPECT_EQ(script().requests().back().context.timeout, 321u);
}

// The first reply is the block count and the blocks follow. With 64-byte blocks and room for 100,
// the second block brings the total to 128, so reading stops there: three requests, and the third
// block is not fetched.
TEST_F(TextKeyTest, ModuleImageBlocksStopWhereTheBufferEnds) {
    unsigned char image[100];
    unsigned long length = sizeof(image);
    script().setDefault(KeyAnswer::reply(Bytes(64, 5)));
    script().push(KeyAnswer::reply({3}));
    EXPECT_EQ(moduleKey.getSensorImage(device, &ctx, 1, image, &length), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 128u);
    EXPECT_EQ(script().requestCount(), 3u);

    script().push(KeyAnswer::reply({3}));
    // Without a buffer there is no limit to hit, so all blocks are read and summed: 3 * 64 = 192.
    EXPECT_EQ(moduleKey.getSensorImage(device, &ctx, 1, nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 192u);
    script().push(KeyAnswer::reply({0}));
    EXPECT_EQ(moduleKey.getSensorImage(device, &ctx, 1, image, &length), cosret::OK);
    EXPECT_EQ(length, 0u);
    // A reply without the count byte is an error, whereas a count of 0 above is a valid empty
    // image.
    script().push(KeyAnswer::reply({}));
    EXPECT_EQ(moduleKey.getSensorImage(device, &ctx, 1, image, &length),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(moduleKey.getSensorImage(device, &ctx, 3, image, &length), cosret::NOT_SUPPORTED);
    EXPECT_EQ(moduleKey.getSensorImage(device, &ctx, 1, image, nullptr), cosret::ARGUMENTBAD);
}

// For these exports a buffer that is too small leaves length at the caller's 3 and does not report
// the 4 needed. The size comes from a call with a null buffer, whose result then serves as the
// capacity for the real one.
TEST_F(TextKeyTest, ExportedDataMustFitTheCallersBuffer) {
    unsigned char buffer[4] = {};
    unsigned long length = 3;
    script().setDefault(KeyAnswer::reply({1, 2, 3, 4}));
    EXPECT_EQ(moduleKey.getEnrollFPData(device, &ctx, buffer, &length), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(moduleKey.getEnrollFPModule(device, &ctx, nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(moduleKey.getEnrollFPModule(device, &ctx, buffer, &length), cosret::OK);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(moduleKey.getEnrollFPData(device, &ctx, buffer, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(moduleKey.importFPData(device, &ctx, nullptr, 0), cosret::ARGUMENTBAD);
    // 65536 is one more than the two-byte length field of the command can express; its low 16 bits
    // would be 0.
    const Bytes tooLong(65536, 1);
    EXPECT_EQ(moduleKey.importFPModule(device, &ctx, tooLong.data(), tooLong.size()),
              cosret::ARGUMENTBAD);
}

TEST_F(TextKeyTest, EnrolmentResultIsTheNewTemplate) {
    // Nothing new: success, and the caller's record as it was.
    script().push({KeyAnswer::reply({1, 2}), KeyAnswer::reply()});
    // Enrolment first reads the list, here slots 1 and 2, and keeps it for comparison with the
    // list read after the state F1. Skipping this call would leave the state calls below without a
    // starting point.
    ASSERT_EQ(key.enrollFP(device, &ctx, nullptr), cosret::OK);
    script().push({KeyAnswer::state(0xF1), KeyAnswer::reply({2, 1})});
    _COSAPI_FPRecord out = slot(77);
    // The second list holds the same slots in another order, so the comparison goes by content and
    // finds nothing new. The 77 shows that the record was not written.
    EXPECT_EQ(key.getEnrollFPState(device, &ctx, nullptr, &out), cosret::OK);
    EXPECT_EQ(out.index, 77u);
    // Two new: too many for one record.
    script().push({KeyAnswer::state(0xF1), KeyAnswer::reply({1, 2, 3, 4})});
    EXPECT_EQ(key.getEnrollFPState(device, &ctx, nullptr, &out), cosret::BUFFER_TOO_SMALL);
    // One new.
    script().push({KeyAnswer::state(0xF1), KeyAnswer::reply({1, 5, 2})});
    // Slot 5 stands in the middle of the reply, so taking the last entry as the new one would give
    // 2 instead.
    EXPECT_EQ(key.getEnrollFPState(device, &ctx, nullptr, &out), cosret::OK);
    EXPECT_EQ(out.index, 5u);
    // A state reply without its byte.
    script().push(KeyAnswer::reply({}));
    EXPECT_EQ(key.getEnrollFPState(device, &ctx, nullptr, &out), cosret::RECEIVE_DATA_INVALID);

    // The module key's new template is an identifier.
    script().push({KeyAnswer::reply(userID()), KeyAnswer::reply()});
    ASSERT_EQ(moduleKey.enrollFP(device, &ctx, nullptr), cosret::OK);
    Bytes after = userID();
    const Bytes added(32, 0x44);
    // The list before enrolment was one identifier; the new one follows it. Only these 32 bytes
    // may come back as the result.
    after.insert(after.end(), added.begin(), added.end());
    script().push({KeyAnswer::state(0xF1), KeyAnswer::reply(after)});
    _COSAPI_FPRecord id{};
    ASSERT_EQ(moduleKey.getEnrollFPState(device, &ctx, nullptr, &id), cosret::OK);
    ASSERT_EQ(id.type, COSAPI_FPRECORD_DATA);
    // The range is built from the record's own length, so a wrong length fails the comparison as
    // well as wrong bytes.
    EXPECT_EQ(Bytes(id.data, id.data + id.length), added);
    // The record holds a data buffer that the caller has to release, unlike the slot records
    // above.
    COSAPI_FreeFPRecord(&id);
}

TEST_F(TextKeyTest, MatchStatesOfBothKeys) {
    // Starts at 9 so that the 0 expected below must have been written by the call. A match on this
    // key ends with the state alone and yields no records.
    unsigned long count = 9;
    script().push(KeyAnswer::state(0xF1));
    EXPECT_EQ(key.getVerifyFPState(device, &ctx, nullptr, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(key.getVerifyFPState(device, &ctx, nullptr, nullptr, nullptr), cosret::ARGUMENTBAD);

    Bytes ids = userID();
    // Two identifiers and 6 spare bytes: 70 / 32 gives 2, and the rest is ignored.
    ids.resize(64 + 6, 0x33);
    _COSAPI_VerifyFPResult results[2] = {};
    // A marker in a field next to the record, to show that the call fills in the record and leaves
    // the rest of the result alone.
    results[0].extraValue = 0x77;
    count = 2;
    // The module key needs two answers: the state F1, then the identifiers that matched.
    script().push({KeyAnswer::state(0xF1), KeyAnswer::reply(ids)});
    ASSERT_EQ(moduleKey.getVerifyFPState(device, &ctx, nullptr, results, &count), cosret::OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(results[0].extraValue, 0x77u);
    EXPECT_EQ(Bytes(results[0].record.data, results[0].record.data + 32), userID());
    for (_COSAPI_VerifyFPResult& result : results) {
        COSAPI_FreeFPRecord(&result.record);
    }
    // Here F4 is returned to the caller as an error, while the image capture of the other key goes
    // on polling when it sees the same state.
    script().push(KeyAnswer::state(0xF4));
    EXPECT_EQ(moduleKey.getVerifyFPState(device, &ctx, nullptr, results, &count),
              cosret::DEV_FP_NO_FINGER);
}

TEST_F(TextKeyTest, WithoutTransportOrChannelKey) {
    FPAPI_Key bare(nullptr);
    FPAPI_ModuleKey bareModule(nullptr);
    FPAPI_HIDMOSSKFModule bareMos(nullptr);
    // An operation this key does not offer reports that even without a transport, so the missing
    // transport is not what decides here.
    EXPECT_EQ(bare.calibrateFP(device, &ctx), cosret::NOT_SUPPORTED);
    EXPECT_EQ(bare.abortFP(device, &ctx), cosret::BASEAPI_INVALID);
    // The null data alone would give ARGUMENTBAD, as an earlier test shows. The other code here
    // means the transport is checked before the arguments.
    EXPECT_EQ(bareModule.importFPData(device, &ctx, nullptr, 0), cosret::BASEAPI_INVALID);
    EXPECT_EQ(bareMos.abortFP(device, &ctx), cosret::BASEAPI_INVALID);
    EXPECT_EQ(mosKey.enrollFP(device, &ctx, nullptr), cosret::NOT_SUPPORTED);
    // A plain channel: the module key's cancel goes out without a channel parameter.
    transport.m_curCryptParam = nullptr;
    script().push(KeyAnswer::reply());
    EXPECT_EQ(mosKey.abortFP(device, &ctx), cosret::OK);
    EXPECT_EQ(script().requests().back().crypt, nullptr);
}

}  // namespace
