/*
 * Checks how the WBF key transport uses its USB endpoints, against an emulated module or a
 * scripted device on an emulated bus. An exchange first reads away what waits, then writes the
 * command and reads the reply; counts of transfers per endpoint make that order and the resends
 * visible. The cascade tests check how long frames are cut into packets and joined again, and
 * there the device stays silent unless a test queues replies.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "tests/unit/deviceio/UsbTestSupport.h"
#include "tests/unit/transport/TransportTestSupport.h"

namespace {

using transporttest::Exchange;
using transporttest::ModuleTest;
using usbemu::EmulatedBus;
using usbemu::TransferFault;

constexpr unsigned char kRuleDeviceInfo = 0xA1;
// Bit 7 of a USB endpoint address gives the direction: 0x01 goes out to the device, 0x81 and 0x83
// come in from it.
constexpr uint8_t kRuleBulkOut = 0x01;
constexpr uint8_t kRuleBulkIn = 0x81;
constexpr uint8_t kInterruptIn = 0x83;

unsigned transfers(usbemu::DeviceId id, uint8_t endpoint) {
    return EmulatedBus::instance().stats(id).transfers[endpoint];
}

// Before its command goes out, an exchange reads away what already waits: a read that
// finds nothing, then the reply's.
TEST_F(ModuleTest, AnExchangeWritesOnceAndReadsWhatWaitsThenItsReply) {
    BaseAPIEx_WBFKey transport;
    Exchange info(kRuleDeviceInfo);
    ASSERT_EQ(info.run(transport, device, ctx), cosret::OK);
    EXPECT_EQ(transfers(module->deviceId(), kRuleBulkOut), 1u);
    EXPECT_EQ(transfers(module->deviceId(), kRuleBulkIn), 2u);
    // The interrupt endpoint is left alone unless the transport is told to wait for it.
    EXPECT_EQ(transfers(module->deviceId(), kInterruptIn), 0u);
}

// One fault scenario: how many bulk reads in a row fail and how, what the exchange returns, and
// how often the module received the command.
struct RuleRetryCase {
    TransferFault fault;
    unsigned failures;
    COSAPI_RET expected;
    uint32_t commandsSent;
};

// Each attempt reads away what waits before it writes, and then reads its reply: a
// failure of each is two failed reads.
TEST_F(ModuleTest, ReadFailuresResendTheCommandUpToFourTimes) {
    // Seven failures use up three attempts and the first read of the fourth, whose reply then
    // arrives; the eighth takes that reply too, and the exchange gives up. Two timeouts spoil a
    // single attempt, and a timeout is not followed by a resend.
    const RuleRetryCase cases[] = {
        {TransferFault::Failed, 7, cosret::OK, 4},
        {TransferFault::Failed, 8, cosret::COMMUNICATE_FAIL, 4},
        {TransferFault::Timeout, 2, cosret::DEV_TIMEOUT, 1},
    };
    // The module's count runs on through all cases, so each case is measured against the count at
    // the end of the one before.
    uint32_t before = 0;
    for (const RuleRetryCase& c : cases) {
        SCOPED_TRACE(c.failures);
        BaseAPIEx_WBFKey transport;
        // The faults are armed before the exchange starts, so the read that clears the line
        // already takes the first of them.
        EmulatedBus::instance().failTransfers(module->deviceId(), kRuleBulkIn, c.fault, c.failures);
        Exchange info(kRuleDeviceInfo);
        EXPECT_EQ(info.run(transport, device, transporttest::timeoutContext(100)), c.expected);
        EXPECT_EQ(module->commandCount(kRuleDeviceInfo) - before, c.commandsSent);
        before = module->commandCount(kRuleDeviceInfo);
    }
}

TEST_F(ModuleTest, DelayIsSleptAfterTheWriteAndAfterTheReply) {
    BaseAPIEx_WBFKey transport(25);
    Exchange info(kRuleDeviceInfo);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(info.run(transport, device, ctx), cosret::OK);
    // Two sleeps of 25 ms. Just the lower bound is checked, so a slow machine cannot fail the
    // test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

// A command set with a name that the transport has no form for.
class UnknownSet : public CmdSet {
  public:
    UnknownSet() : CmdSet("CMDSET_NOT_A_SET") {}
};

TEST_F(ModuleTest, UnknownSetIsRefusedBeforeAnyTransfer) {
    BaseAPIEx_WBFKey transport;
    UnknownSet command;
    CmdSet_SModule reply;
    ProtocalParam_WBFKey param;
    EXPECT_EQ(transport.sendCommand(device, &ctx, nullptr, nullptr, &param, &command, &reply),
              cosret::CMDSET_NOT_SUPPORT);
    // No bulk write means the command was refused before it reached the device.
    EXPECT_EQ(transfers(module->deviceId(), kRuleBulkOut), 0u);
}

// Starts without a module, so the test can plug in one that has an interrupt endpoint.
class InterruptModuleTest : public usbtest::UsbBusTest {};

TEST_F(InterruptModuleTest, InterruptReadComesBeforeTheBulkRead) {
    emu::ModuleIdentity identity;
    identity.interruptIn = true;
    emu::ModuleEmulator module(identity);
    DeviceIoHandle* device = transporttest::connectOnlyDevice();
    ASSERT_NE(device, nullptr);
    BaseAPIEx_WBFKey transport;
    transport.set_wait_interrupt_before_input(true);
    Exchange info(kRuleDeviceInfo);
    EXPECT_EQ(info.run(transport, device, transporttest::timeoutContext(500)), cosret::OK);
    // The read away of what waits asks the interrupt endpoint too, and finds nothing there.
    EXPECT_EQ(transfers(module.deviceId(), kInterruptIn), 2u);
    // One bulk read, where an exchange without the interrupt wait makes two: the quiet interrupt
    // endpoint ends the clearing step before it gets to the bulk endpoint.
    EXPECT_EQ(transfers(module.deviceId(), kRuleBulkIn), 1u);
    // Disconnected by hand while the module, a local of this test, is still plugged in.
    DeviceIo_DisConnect_Ex(device, nullptr);
}

// Cascade mode against a scripted device: the packets written and the reply joined.
class CascadeTest : public usbtest::UsbBusTest {
  protected:
    void SetUp() override {
        UsbBusTest::SetUp();
        id = plugModule(0x2F0A, 0x8020);
        // The device must not echo what is written; the echoes would lie in the queue as replies
        // that no test asked for.
        models[id]->echo = false;
        device = transporttest::connectOnlyDevice();
        ASSERT_NE(device, nullptr);
        transport.set_cascade_communicate(true);
    }
    void TearDown() override {
        // The handle is closed before the base class takes down the bus it belongs to.
        DeviceIo_DisConnect_Ex(device, nullptr);
        UsbBusTest::TearDown();
    }

    usbemu::DeviceId id = 0;
    DeviceIoHandle* device = nullptr;
    BaseAPIEx_WBFKey transport;
    _cosDeviceContext ctx = transporttest::timeoutContext(200);
};

// Builds one cascade packet: VNRK, the kind, the payload length high byte first, then the payload.
// Kind C1 means that more packets follow and C0 marks the last.
usbtest::Bytes keyPacket(uint8_t kind, const usbtest::Bytes& payload) {
    usbtest::Bytes bytes(7 + payload.size());
    const uint8_t header[] = {'V',
                              'N',
                              'R',
                              'K',
                              kind,
                              static_cast<uint8_t>(payload.size() >> 8),
                              static_cast<uint8_t>(payload.size())};
    std::copy(header, header + 7, bytes.begin());
    std::copy(payload.begin(), payload.end(), bytes.begin() + 7);
    return bytes;
}

TEST_F(CascadeTest, FramesAreCutIntoPacketsOf53Bytes) {
    struct Case {
        unsigned long dataLength;  // module packet = 1 + data + 10 bytes
        std::vector<size_t> payloads;
    };
    // 95 data bytes make a module packet of 106, exactly two payloads of 53, and no empty packet
    // follows. One byte more makes 107 and needs a third packet for the last byte.
    const Case cases[] = {{95, {53, 53}}, {96, {53, 53, 1}}};
    for (const Case& c : cases) {
        // The device keeps all that was written to it, so the packets of the first case have to go
        // before the second is counted.
        models[id]->written.clear();
        std::vector<unsigned char> data(c.dataLength, 0x5A);
        CmdSet_SModule command;
        command.compose(0x31, data.data(), data.size());
        ProtocalParam_WBFKey param;
        ASSERT_EQ(transport.sendOutput(device, &ctx, nullptr, nullptr, &param, &command),
                  cosret::OK);
        const auto& written = models[id]->written;
        ASSERT_EQ(written.size(), c.payloads.size());
        for (size_t i = 0; i < written.size(); ++i) {
            const bool last = i + 1 == written.size();
            EXPECT_EQ(written[i][4], last ? 0xC0 : 0xC1);
            // The length field covers this packet's own payload, not the whole frame, so a reader
            // has to rely on the kind to know when the frame is complete.
            EXPECT_EQ(size_t(written[i][5] << 8 | written[i][6]), c.payloads[i]);
            EXPECT_EQ(written[i].size(), 7 + c.payloads[i]);
        }
    }
}

TEST_F(CascadeTest, ReplyPacketsAreJoinedIntoOneFrame) {
    // A module reply with status 0 and no data, cut after its fourth byte.
    const usbtest::Bytes modulePacket{0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00,
                                      0x00, 0x01, 0x00, 0x00, 0x00};
    EmulatedBus::instance().update(id, [&](usbemu::DeviceModel& model) {
        auto& queue = static_cast<usbtest::EchoModel&>(model).replies[kRuleBulkIn];
        // Four bytes go in the first packet and the other seven in the last. Neither part is a
        // module reply by itself, so the call succeeds only if both are joined in order.
        queue.push_back(keyPacket(0xC1, {modulePacket.begin(), modulePacket.begin() + 4}));
        queue.push_back(keyPacket(0xC0, {modulePacket.begin() + 4, modulePacket.end()}));
    });
    CmdSet_SModule reply;
    reply.resetInData();
    ProtocalParam_WBFKey param;
    ASSERT_EQ(transport.sendInput(device, &ctx, nullptr, nullptr, &param, &reply), cosret::OK);
    EXPECT_EQ(reply.m_status, 0x00);
    EXPECT_EQ(reply.m_inDataLen, 0u);
}

TEST_F(CascadeTest, PacketWithoutAKnownHeaderIsRefused) {
    EmulatedBus::instance().update(id, [&](usbemu::DeviceModel& model) {
        // Just the first byte differs from a valid header; the last-packet kind and the zero
        // length are well formed, so the refusal comes from the header.
        static_cast<usbtest::EchoModel&>(model).replies[kRuleBulkIn].push_back(
            {'X', 'N', 'R', 'K', 0xC0, 0, 0});
    });
    CmdSet_SModule reply;
    reply.resetInData();
    ProtocalParam_WBFKey param;
    EXPECT_EQ(transport.sendInput(device, &ctx, nullptr, nullptr, &param, &reply),
              cosret::RECEIVE_DATA_INVALID);
}

}  // namespace
