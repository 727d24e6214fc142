#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "emulator/devices/HidReportFirmware.h"
#include "emulator/devices/MessageDevice.h"
#include "emulator/module/FingerprintFamily.h"
#include "tests/unit/cosapi/AnswerFaultTable.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/cosapi/RoutedDeviceType.h"
#include "tests/unit/deviceio/UsbTestSupport.h"
#include "tests/unit/transport/TransportTestSupport.h"

namespace {

using cosapitest::BusTest;
using cosapitest::elementOf;
using cosapitest::enumerate;

constexpr uint8_t kIdentityCommand = 0xA1;
constexpr uint8_t kSlotTableCommand = 0x1F;
constexpr uint8_t kAbortCommand = 0xF2;

// A reply that comes after its command gave up, or never, on a module connected through
// the public calls: what the calls after it read is their own answer.
struct LateReplyCase {
    const char* name;
    _COSAPI_COSTYPE type;
    unsigned limit;  // milliseconds the family waits for the identity
    // Milliseconds past that limit, far enough that a read begun late on a loaded machine
    // still gives up before the reply comes; 0: the reply is lost.
    unsigned delay;
};

class LateReply : public BusTest, public ::testing::WithParamInterface<LateReplyCase> {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        module = &plug(emu::kCommon80Module);
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(COSAPI_DisConnect(handle, &call), cosret::OK);
        }
        BusTest::TearDown();
    }
    COSAPI_RET connect() {
        const _COSAPI_ENUM_ELEMENT element = elementOf(enumerate(), GetParam().type);
        return COSAPI_Connect(&element, &call, &handle);
    }
    // An identity read whose answer comes late, or not at all: the call gives up.
    void missIdentity() {
        const unsigned delay = GetParam().delay;
        if (delay == 0) {
            module->loseReplies(1, kIdentityCommand);
        } else {
            module->slowReply(std::chrono::milliseconds(GetParam().limit + delay),
                              kIdentityCommand);
        }
        _COSAPI_DevInfo info{};
        EXPECT_EQ(COSAPI_GetDeviceInfo(handle, &call, devinfo::COS_VERSION, &info),
                  cosret::DEV_TIMEOUT);
    }
    // The module's version text, read with a command of its own after the identity read.
    void expectOwnAnswers() {
        _COSAPI_DevInfo info{};
        ASSERT_EQ(COSAPI_GetDeviceInfo(handle, &call, devinfo::FIRMWARE_VERSION, &info),
                  cosret::OK);
        EXPECT_STREQ(info.szFirmwareVersion, module->identity().versionText.c_str());
        ASSERT_EQ(COSAPI_GetDeviceInfo(handle, &call, devinfo::COS_VERSION, &info), cosret::OK);
        EXPECT_EQ(info.pbCOSVersion[3], module->identity().version[3]);
    }

    emu::ModuleEmulator* module = nullptr;
    _cosDeviceContext call = transporttest::timeoutContext(300);
    void* handle = nullptr;
};

TEST_P(LateReply, TheNextCallsReadTheirOwnAnswers) {
    ASSERT_EQ(connect(), cosret::OK);
    missIdentity();
    expectOwnAnswers();
}

TEST_P(LateReply, ANewConnectionReadsItsOwnAnswers) {
    ASSERT_EQ(connect(), cosret::OK);
    missIdentity();
    EXPECT_EQ(COSAPI_DisConnect(handle, &call), cosret::OK);
    handle = nullptr;
    ASSERT_EQ(connect(), cosret::OK);
    expectOwnAnswers();
}

// The match-on-chip module's identity read waits 2 s, whatever the caller's limit.
INSTANTIATE_TEST_SUITE_P(BothModuleKinds, LateReply,
                         ::testing::Values(LateReplyCase{"chip_late", USB_MOC_TR560, 2000, 1000},
                                           LateReplyCase{"chip_lost", USB_MOC_TR560, 2000, 0},
                                           LateReplyCase{"host_late", USB_MOH_TR560, 300, 1000},
                                           LateReplyCase{"host_lost", USB_MOH_TR560, 300, 0}),
                         [](const ::testing::TestParamInfo<LateReplyCase>& info) {
                             return info.param.name;
                         });

// The chip's identity read waits 2 s whatever the caller's limit: an identity answered a
// second late under a caller's 300 ms is read, at connection and after it, and nothing is
// given up.
TEST_F(BusTest, AChipIdentityASecondLateIsRead) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    const _cosDeviceContext call = transporttest::timeoutContext(300);
    const _COSAPI_ENUM_ELEMENT element = elementOf(enumerate(), USB_MOC_TR560);
    module.slowReply(std::chrono::milliseconds(1000), kIdentityCommand);
    void* handle = nullptr;
    ASSERT_EQ(COSAPI_Connect(&element, &call, &handle), cosret::OK);
    module.slowReply(std::chrono::milliseconds(1000), kIdentityCommand);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(COSAPI_GetDeviceInfo(handle, &call, devinfo::COS_VERSION, &info), cosret::OK);
    EXPECT_EQ(info.pbCOSVersion[3], module.identity().version[3]);
    EXPECT_EQ(module.commands().execute("fault given-up"), "ok 0");
    EXPECT_EQ(COSAPI_DisConnect(handle, &call), cosret::OK);
}

// A reply left waiting on the module by an earlier user, who wrote a command and went: a
// new connection does not take it for the answer to one of its own commands.
class WaitingReply : public BusTest, public ::testing::WithParamInterface<_COSAPI_COSTYPE> {
  protected:
    // An earlier user writes the command and goes without reading its answer.
    static void leaveAnswerOf(uint8_t command) {
        DeviceIoHandle* earlier = transporttest::connectOnlyDevice();
        ASSERT_NE(earlier, nullptr);
        BaseAPIEx_WBFKey transport;
        transporttest::Exchange exchange(command);
        ASSERT_EQ(transport.sendOutput(earlier, nullptr, nullptr, nullptr, &exchange.param,
                                       &exchange.command),
                  cosret::OK);
        DeviceIo_DisConnect_Ex(earlier, nullptr);
    }
    void expectConnectionReadsOwnVersion(emu::ModuleEmulator& module) {
        const _cosDeviceContext call = transporttest::timeoutContext(300);
        const _COSAPI_ENUM_ELEMENT element = elementOf(enumerate(), GetParam());
        void* handle = nullptr;
        ASSERT_EQ(COSAPI_Connect(&element, &call, &handle), cosret::OK);
        _COSAPI_DevInfo info{};
        EXPECT_EQ(COSAPI_GetDeviceInfo(handle, &call, devinfo::FIRMWARE_VERSION, &info),
                  cosret::OK);
        EXPECT_STREQ(info.szFirmwareVersion, module.identity().versionText.c_str());
        EXPECT_EQ(COSAPI_DisConnect(handle, &call), cosret::OK);
    }
};

TEST_P(WaitingReply, ANewConnectionTakesItAway) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    leaveAnswerOf(kIdentityCommand);
    expectConnectionReadsOwnVersion(module);
}

// A reply left by an earlier user that comes only after the new connection's flush, when
// the set-up writes its first command: the set-up's first reply does not fit its command,
// and the set-up reads the identity again once the link is back in step, so the connection
// succeeds.
TEST_P(WaitingReply, OneThatComesAfterTheFlushIsNotTakenEither) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    module.holdReply(1, kSlotTableCommand);
    leaveAnswerOf(kSlotTableCommand);
    expectConnectionReadsOwnVersion(module);
    EXPECT_EQ(module.pendingFaults(), "");
}

INSTANTIATE_TEST_SUITE_P(BothModuleKinds, WaitingReply,
                         ::testing::Values(USB_MOC_TR560, USB_MOH_TR560));

// The asynchronous family stops its worker at a close: the module answers the waiting state
// request for the worker's abort later than the worker waits, only once the host writes
// again. The close reads the answer away, and the next connection neither fails on it nor
// takes it for its own.
TEST_F(BusTest, AnAbortAnsweredLateDoesNotReachTheNextConnection) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    module.fingers().setHeldPolls(true);
    const _cosDeviceContext call = transporttest::timeoutContext(2000);
    const _COSAPI_ENUM_ELEMENT element = elementOf(enumerate(), USB_MOC_DATA_ADV);
    void* handle = nullptr;
    ASSERT_EQ(COSAPI_Connect(&element, &call, &handle), cosret::OK);
    _COSAPI_VerifyFPMessage range{};
    range.mode = COSAPI_VERIFY_RANGE;
    COSAPI_InitFPRecord_Index(&range.start, 0);
    range.count = 8;
    ASSERT_EQ(COSAPI_VerifyFP(handle, &call, &range), cosret::OK);
    ASSERT_TRUE(usbtest::eventually(
        [&] { return module.commands().execute("waiting-polls") != "ok polls 0"; }));
    module.holdReply(1, kAbortCommand);
    EXPECT_EQ(COSAPI_DisConnect(handle, &call), cosret::OK);
    EXPECT_EQ(module.pendingFaults(), "");

    ASSERT_EQ(COSAPI_Connect(&element, &call, &handle), cosret::OK);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(COSAPI_GetDeviceInfo(handle, &call, devinfo::FIRMWARE_VERSION, &info), cosret::OK);
    EXPECT_STREQ(info.szFirmwareVersion, module.identity().versionText.c_str());
    EXPECT_EQ(COSAPI_DisConnect(handle, &call), cosret::OK);
}

// Two connections to one smart key, each calling from a thread of its own while one answer
// comes later than the first connection waits: the key owes it to whichever connection
// calls next, which reads it away rather than take it for its own. The key's transport
// serialises the two connections' exchanges.
TEST(LateReplyOnASharedKey, NeitherConnectionTakesTheOthersAnswer) {
    constexpr unsigned kCallsAfter = 4;
    emu::HidReportLayout layout = emu::HidReportLayout::key();
    layout.channelByte = 0xD0;
    layout.trailer = false;
    emu::HidReportFirmware firmware(layout, [](const emu::Bytes& apdu) {
        return std::optional<emu::Bytes>(
            apdu.size() >= 4 ? emu::Bytes{0xA0, apdu[2], apdu[3], 0x90, 0x00} : emu::Bytes{});
    });
    emu::MessageDevice line(firmware);
    cosapitest::RoutedConnection first(line, 0x15, HID_SKF_KEY, "/dev/hidraw-shared-key");
    _cosDeviceContext secondContext = transporttest::timeoutContext(300);
    void* second = nullptr;
    ASSERT_EQ(
        cosapitest::connectByType(HID_SKF_KEY, "/dev/hidraw-shared-key", &secondContext, &second),
        cosret::OK);
    line.setAnswerTime(answerfault::kAnswerTime);
    line.delayNextAnswer(std::chrono::milliseconds(300 + 2500));
    // Connection `who` reads the data object of tag n: its answer names both.
    auto call = [](void* handle, _cosDeviceContext* ctx, uint8_t who) {
        return [handle, ctx, who](unsigned n, bool* own) {
            const unsigned char command[] = {0x80, 0xCA, who, static_cast<uint8_t>(n), 0x03};
            unsigned char reply[64] = {};
            unsigned long length = sizeof(reply);
            const COSAPI_RET ret =
                COSAPI_SendCommand(handle, ctx, command, sizeof(command), reply, &length);
            *own = emu::Bytes(reply, reply + length) ==
                   emu::Bytes{0xA0, who, static_cast<uint8_t>(n), 0x90, 0x00};
            return ret;
        };
    };
    const answerfault::Call firstCall = call(first.handle(), first.ctx(), 1);
    const answerfault::Call secondCall = call(second, &secondContext, 2);
    answerfault::expectOwnOrFailure(firstCall, 0);
    ASSERT_TRUE(line.holding()) << "the first call did not give up";
    // Each connection calls until the late answer has left and a few times more.
    auto calls = [&line](const answerfault::Call& each) {
        unsigned n = 1;
        while (line.holding()) {
            answerfault::expectOwnOrFailure(each, n++);
        }
        for (unsigned k = 0; k < kCallsAfter; ++k) {
            answerfault::expectOwnOrFailure(each, n++);
        }
        bool own = false;
        EXPECT_EQ(each(n, &own), cosret::OK);
        EXPECT_TRUE(own);
    };
    std::thread firstThread(calls, std::cref(firstCall));
    std::thread secondThread(calls, std::cref(secondCall));
    firstThread.join();
    secondThread.join();
    EXPECT_EQ(COSAPI_DisConnect(second, &secondContext), cosret::OK);
}

}  // namespace
