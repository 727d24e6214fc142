/*
 * Runs the self-test commands of the HID, Corby and serial module families, and the index and key
 * usage commands of the TF card, against emulated devices. A shared set of checks drives any
 * module family through its own test object, transport and fixture, while one scripted module
 * answers and keeps the command bodies it read. The tests then compare result codes with those
 * bodies, so they see both what the caller gets and what was really sent. The card has a fixture
 * of its own, because its commands travel as frames with a sequence number and a kind.
 */
#include <gtest/gtest.h>

#include "COSAPI/management/TestAPI_5813Talven.h"
#include "COSAPI/management/TestAPI_CorbyModule.h"
#include "COSAPI/management/TestAPI_HIDFPModule.h"
#include "COSAPI/management/TestAPI_SerialFPModule.h"
#include "emulator/devices/CorbyFirmware.h"
#include "emulator/serial/SerialModuleFirmware.h"
#include "tests/unit/transport/HidTestSupport.h"
#include "tests/unit/transport/SerialTestSupport.h"

namespace {

using devicetest::Bytes;

// What a module answers to the self-test commands: a status and data for each, and the
// command bodies it read.
struct TestModule {
    // Grows with each command read and is not emptied between checks, so a test that compares the
    // whole list must start from an empty one or clear it first.
    std::vector<Bytes> bodies;
    uint8_t status = 0x00;
    Bytes signature = Bytes(64, 0x5A);

    std::optional<Bytes> answer(const Bytes& body) {
        // Recorded before the status is applied, so a refused command is still counted as sent.
        bodies.push_back(body);
        Bytes reply{status};
        // Just the body FE 00 gets the 64 signature bytes. They follow even when the status is a
        // refusal, so a caller has to judge the status first.
        if (body == Bytes{0xFE, 0x00}) {
            reply.insert(reply.end(), signature.begin(), signature.end());
        }
        return reply;
    }
};

// The checks every module family's self-tests pass, whatever carries them.
template <class Api>
void expectModuleSelfTests(Api& tests, void* device, const _cosDeviceContext* ctx,
                           TestModule& module) {
    // The number argument only selects one of two data bytes: 5 goes out as 01 and 0 as 02. The
    // comparison below covers the full list, so no command may have reached the module before this
    // point.
    EXPECT_EQ(tests.testSM4(device, ctx, 5), cosret::OK);
    EXPECT_EQ(tests.testSM4(device, ctx, 0), cosret::OK);
    EXPECT_EQ(module.bodies, (std::vector<Bytes>{{0xFE, 0x01}, {0xFE, 0x02}}));
    unsigned long length = 0;
    // A null buffer asks for the size: the call succeeds and sets the length to 64.
    ASSERT_EQ(tests.testSM2(device, ctx, nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 64u);
    Bytes signature(64);
    length = 63;
    // One byte short of 64 is refused, and the length stays at the caller's 63 instead of changing
    // to the needed size.
    EXPECT_EQ(tests.testSM2(device, ctx, signature.data(), &length), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 63u);
    length = 64;
    ASSERT_EQ(tests.testSM2(device, ctx, signature.data(), &length), cosret::OK);
    EXPECT_EQ(signature, module.signature);
    EXPECT_EQ(tests.testSM2(device, ctx, signature.data(), nullptr), cosret::ARGUMENTBAD);
    // Status FC from the module must reach the caller as COMMAND_INVALID, not as a general
    // failure.
    module.status = 0xFC;
    EXPECT_EQ(tests.testSM4(device, ctx, 1), cosret::COMMAND_INVALID);
    // Put back to success so that the calling test can go on using the same module, as the Corby
    // test does with its device check.
    module.status = 0x00;
}

// A feature table with the self-check flag set, which is what makes the HID and serial modules
// send command 08.
COSFeature_FPModule selfChecking() {
    COSFeature_FPModule features;
    features.m_supportSelfCheck = 1;
    return features;
}

class HidSelfTest : public hidtest::HidTest {
  protected:
    // The handler holds only the fixture's address and reads the module at each call, so a test
    // can change status or signature at any time.
    HidSelfTest() {
        handler =
            emu::modulePacketAnswers([this](const Bytes& body) { return module.answer(body); });
    }
    BaseAPIEx_HIDKey transport;
    TestAPI_HIDFPModule tests{&transport};
    TestModule module;
};

TEST_F(HidSelfTest, TestsAndTheirReplies) {
    expectModuleSelfTests(tests, device(), &ctx, module);
}

TEST_F(HidSelfTest, DeviceCheckOnlyWhenTheFeatureTableOffersIt) {
    EXPECT_EQ(tests.checkDeviceValid(device(), &ctx), cosret::OK);
    // A table left at its defaults must act like no table at all: the check reports OK and nothing
    // is sent.
    COSFeature_FPModule features;
    transport.m_feature = &features;
    EXPECT_EQ(tests.checkDeviceValid(device(), &ctx), cosret::OK);
    EXPECT_TRUE(module.bodies.empty());
    // The transport points at this same object, so assigning to it turns the self-check on without
    // setting the pointer again.
    features = selfChecking();
    // With a refusal set, the result proves that the command went out and its reply was read; an
    // OK could also come from a skipped check.
    module.status = 0xFC;
    EXPECT_EQ(tests.checkDeviceValid(device(), &ctx), cosret::COMMAND_INVALID);
    EXPECT_EQ(module.bodies, (std::vector<Bytes>{{0x08}}));
}

class CorbySelfTest : public devicetest::DeviceTest<emu::CorbyFirmware> {
  protected:
    // The base class is built before the module member exists. That works because the lambda only
    // stores the fixture's address here and touches the module when a command arrives.
    CorbySelfTest()
        : DeviceTest(emu::CorbyFirmware(emu::modulePacketAnswers(
              [this](const Bytes& body) { return module.answer(body); }))) {}
    BaseAPIEx_CorbyModule transport;
    TestAPI_CorbyModule tests{&transport};
    TestModule module;
};

TEST_F(CorbySelfTest, TestsAndAnAlwaysSentDeviceCheck) {
    expectModuleSelfTests(tests, device(), &ctx, module);
    // Drops the commands left by the shared checks, so the list below holds the device check
    // alone. No feature table is set here, yet command 08 is sent.
    module.bodies.clear();
    EXPECT_EQ(tests.checkDeviceValid(device(), &ctx), cosret::OK);
    EXPECT_EQ(module.bodies, (std::vector<Bytes>{{0x08}}));
}

class SerialSelfTest : public serialtest::SerialTest<emu::SerialModuleFirmware> {
  protected:
    // The base set-up runs first, then the handler is installed, so every command of the test
    // reaches the scripted module.
    void SetUp() override {
        SerialTest::SetUp();
        firmware.setHandler([this](const Bytes& body) { return module.answer(body); });
    }
    BaseAPIEx_SerialFPModule transport;
    TestAPI_SerialFPModule tests{&transport};
    TestModule module;
};

TEST_F(SerialSelfTest, TestsAndTheirReplies) {
    expectModuleSelfTests(tests, device(), &ctx, module);
}

TEST_F(SerialSelfTest, DeviceCheckWaitsBrieflyWhenOffered) {
    // The transport has no feature table yet, so the check passes without writing a command.
    EXPECT_EQ(tests.checkDeviceValid(device(), &ctx), cosret::OK);
    EXPECT_TRUE(module.bodies.empty());
    COSFeature_FPModule features = selfChecking();
    transport.m_feature = &features;
    ASSERT_EQ(tests.checkDeviceValid(device(), &ctx), cosret::OK);
    EXPECT_EQ(module.bodies, (std::vector<Bytes>{{0x08}}));
    // A module that does not answer fails the check instead of holding the caller.
    line->loseReplies(100);
    // The feature is still offered, so the command goes out again, but its reply is lost. Any
    // failure code will do here; what matters is that the call returns and does not report OK.
    EXPECT_NE(tests.checkDeviceValid(device(), &ctx), cosret::OK);
}

// Device and context are null as well in these calls, so the expected codes show that the missing
// transport is what gets reported.
TEST(ModuleSelfTestObjects, MissingTransport) {
    TestAPI_HIDFPModule hid(nullptr);
    TestAPI_CorbyModule corby(nullptr);
    TestAPI_SerialFPModule serial(nullptr);
    TestAPI_5813Talven card(nullptr);
    unsigned long length = 0;
    unsigned int counter = 0;
    unsigned char record[8194] = {};
    EXPECT_EQ(hid.testSM2(nullptr, nullptr, nullptr, &length), cosret::BASEAPI_INVALID);
    EXPECT_EQ(corby.checkDeviceValid(nullptr, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(serial.testSM4(nullptr, nullptr, 1), cosret::BASEAPI_INVALID);
    EXPECT_EQ(card.writeIndexFile(nullptr, nullptr, 0, 1, record), cosret::BASEAPI_INVALID);
    EXPECT_EQ(card.getQuantumKeyUsage(nullptr, nullptr, 0, &counter), cosret::BASEAPI_INVALID);
    // The module tests are not the card's, nor the card's the modules'.
    EXPECT_EQ(card.testSM4(nullptr, nullptr, 1), cosret::NOT_SUPPORTED);
    EXPECT_EQ(hid.getQuantumKeyUsage(nullptr, nullptr, 0, &counter), cosret::NOT_SUPPORTED);
}

// The TF card: it keeps each command block's sequence, kind and payload, and answers
// with `payload` under the command's sequence.
class CardTest : public devicetest::FrameDeviceTest {
  protected:
    // One command as the card read it, without the frame header around its payload.
    struct Block {
        uint16_t sequence;
        uint16_t kind;
        Bytes payload;
    };
    void SetUp() override {
        FrameDeviceTest::SetUp();
        handler = [this](const Bytes& frame) -> std::optional<Bytes> {
            // The header mixes byte orders: sequence and length have the high byte first, the kind
            // has the low byte first. Kind bytes 70 05 therefore read as 0x0570, which is 1392.
            const uint16_t sequence = static_cast<uint16_t>(frame[4] << 8 | frame[5]);
            const size_t n = static_cast<size_t>(frame[8] << 8 | frame[9]);
            // The payload starts at byte 12, after the header, and runs for the n bytes the header
            // states.
            blocks.push_back(Block{sequence, static_cast<uint16_t>(frame[6] | frame[7] << 8),
                                   Bytes(frame.begin() + 12, frame.begin() + 12 + n)});
            return devicetest::cardReply(sequence, 0, payload);
        };
    }

    BaseAPIEx_5813Talven transport;
    TestAPI_5813Talven card{&transport};
    std::vector<Block> blocks;
    // Two status bytes alone, which is enough for the index writes; the key usage tests put data
    // in front of them.
    Bytes payload{0x90, 0x00};
};

TEST_F(CardTest, IndexRecordsGoOutInThreeFramesEach) {
    std::vector<unsigned char> records(2 * 8194);
    // The i / 256 term matters: i * 13 alone repeats every 256 bytes, and 3072 is a multiple of
    // 256, so frames taken from the wrong place would otherwise look the same.
    for (size_t i = 0; i < records.size(); ++i) {
        records[i] = static_cast<unsigned char>(i * 13 + i / 256);
    }
    ASSERT_EQ(card.writeIndexFile(device(), &ctx, 3, 2, records.data()), cosret::OK);
    ASSERT_EQ(blocks.size(), 6u);
    // One record is 8194 bytes: 3072 + 3072 + 2050. Two records make the six frames counted above.
    const size_t sizes[3] = {3072, 3072, 2050};
    const unsigned char high[3] = {0x0C, 0x0C, 0x08};
    for (size_t f = 0; f < 6; ++f) {
        const Bytes& frame = blocks[f].payload;
        const size_t part = f % 3;
        // The start argument 3 appears in the frame as 6, and the second record as 7.
        const size_t index = 6 + f / 3;
        ASSERT_EQ(frame.size(), 5 + sizes[part]);
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 5),
                  (Bytes{0x00, static_cast<uint8_t>(index), static_cast<uint8_t>(part), high[part],
                         0x00}));
        // Frame 4, for example, is the second part of the second record and starts at 8194 + 3072
        // = 11266.
        const size_t from = (f / 3) * 8194 + part * 3072;
        EXPECT_EQ(Bytes(frame.begin() + 5, frame.end()),
                  Bytes(records.begin() + static_cast<long>(from),
                        records.begin() + static_cast<long>(from + sizes[part])));
        EXPECT_EQ(blocks[f].kind, 1392);
        // The sequence number belongs to the call, not to the frame, so all six frames carry the
        // same one.
        EXPECT_EQ(blocks[f].sequence, blocks[0].sequence);
    }
}

TEST_F(CardTest, IndexArgumentsRefusedWithoutAFrame) {
    unsigned char record[8194] = {};
    EXPECT_EQ(card.writeIndexFile(device(), &ctx, 0x80, 1, record), cosret::ARGUMENTBAD);
    EXPECT_EQ(card.writeIndexFile(device(), &ctx, 0, 1, nullptr), cosret::ARGUMENTBAD);
    // 0x7F passes where 0x80 is refused, and a count of zero succeeds with nothing to send.
    EXPECT_EQ(card.writeIndexFile(device(), &ctx, 0x7F, 0, record), cosret::OK);
    EXPECT_TRUE(blocks.empty());
}

TEST_F(CardTest, FailedFrameEndsTheWrite) {
    std::vector<unsigned char> records(2 * 8194);
    // Replaces the answering handler with one that counts the frame and stays silent, as if the
    // card were gone.
    handler = [this](const Bytes&) -> std::optional<Bytes> {
        blocks.push_back(Block{});
        return std::nullopt;
    };
    // A short limit, so that the test does not wait long for a reply that never comes.
    ctx.timeoutEnabled = 1;
    ctx.timeout = 10;
    EXPECT_NE(card.writeIndexFile(device(), &ctx, 0, 2, records.data()), cosret::OK);
    // A single block shows that the frame was not repeated and that the other five were not tried.
    EXPECT_EQ(blocks.size(), 1u);
}

TEST_F(CardTest, KeyUsageCounterFromItsScatteredBytes) {
    payload = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x90, 0x00};
    unsigned int counter = 0;
    ASSERT_EQ(card.getQuantumKeyUsage(device(), &ctx, 0x05, &counter), cosret::OK);
    // The top byte comes from data byte 7 and the other three from bytes 1 to 3; bytes 0, 4, 5 and
    // 6 play no part.
    EXPECT_EQ(counter, 0x77112233u);
    ASSERT_EQ(blocks.size(), 1u);
    // An APDU with one data byte (extended Lc), in a frame of the device kind.
    EXPECT_EQ(blocks[0].payload, (Bytes{0x80, 0xEB, 0x00, 0x00, 0x00, 0x00, 0x01, 0x05}));
    EXPECT_EQ(blocks[0].kind, 1136);
    // Seven data bytes before 90 00 leave no byte 7 for the counter, so a successful status is not
    // enough.
    payload = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x90, 0x00};
    EXPECT_EQ(card.getQuantumKeyUsage(device(), &ctx, 0x05, &counter),
              cosret::RECEIVE_DATA_INVALID);
    payload = {0x6A, 0x82};
    EXPECT_NE(card.getQuantumKeyUsage(device(), &ctx, 0x05, &counter), cosret::OK);
    EXPECT_EQ(card.getQuantumKeyUsage(device(), &ctx, 0x05, nullptr), cosret::ARGUMENTBAD);
}

TEST_F(CardTest, EachCallHasASequenceNumberOfItsOwn) {
    unsigned int counter = 0;
    payload = {0, 0, 0, 0, 0, 0, 0, 0, 0x90, 0x00};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(card.getQuantumKeyUsage(device(), &ctx, 0, &counter), cosret::OK);
    }
    ASSERT_EQ(blocks.size(), 3u);
    // The subtraction is cut back to 16 bits so that a wrap passes too: from FFFF to 0000 still
    // counts as a step of 1.
    EXPECT_EQ(static_cast<uint16_t>(blocks[1].sequence - blocks[0].sequence), 1u);
    EXPECT_EQ(static_cast<uint16_t>(blocks[2].sequence - blocks[1].sequence), 1u);
}

}  // namespace
