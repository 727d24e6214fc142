// A program that disconnects while the worker of an asynchronous family still talks to
// the device: the worker ends before the device handle closes, whether it waits for the
// module's state answer or for the answer to an abort that was lost on the way.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "emulator/module/FingerprintFamily.h"
#include "emulator/serial/SerialFingerprintModule.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/cosapi/RoutedDeviceType.h"
#include "tests/unit/deviceio/UsbTestSupport.h"
#include "tests/unit/transport/SerialTestSupport.h"

namespace {

constexpr _DEV_DEVTYPE kSerialDeviceType = 0x14;

// Where the program leaves the worker when it disconnects.
enum class LeftWorker { Waiting, AfterLostAbort };

struct LeftWorkerCase {
    const char* name;
    LeftWorker left;
    uint32_t aborts;  // the aborts the module has seen once the connection is gone
};

// The worker's own abort, when it is stopped, follows the program's.
const LeftWorkerCase kLeftWorkers[] = {{"worker waiting", LeftWorker::Waiting, 1},
                                       {"after a lost abort", LeftWorker::AfterLostAbort, 2}};

// Whether a state request of the running match waits at the module for a touch.
bool pollHeld(emu::ModuleEmulator& module) {
    return module.commands().execute("waiting-polls") != "ok polls 0";
}

// Starts a match that no finger answers and waits until its worker waits for the
// module; with `left` AfterLostAbort, then aborts it and loses the answer the abort
// calls for, through `loseNextReply`.
void leaveWorker(void* handle, _cosDeviceContext* ctx, emu::ModuleEmulator& module, LeftWorker left,
                 const std::function<void()>& loseNextReply) {
    _COSAPI_VerifyFPMessage range{};
    range.mode = COSAPI_VERIFY_RANGE;
    COSAPI_InitFPRecord_Index(&range.start, 0);
    range.count = 8;
    ASSERT_EQ(COSAPI_VerifyFP(handle, ctx, &range), cosret::OK);
    ASSERT_TRUE(usbtest::eventually([&] { return pollHeld(module); }));
    if (left == LeftWorker::AfterLostAbort) {
        loseNextReply();
        ASSERT_EQ(COSAPI_AbortFP(handle, ctx), cosret::OK);
    }
}

// The emulated USB module of the asynchronous data family.
class DisconnectUSBWorker : public cosapitest::BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        module = &plug(emu::kCommon80Module);
        module->fingers().setHeldPolls(true);
        ctx.timeoutEnabled = 1;
        ctx.timeout = 2000;
    }

    emu::ModuleEmulator* module = nullptr;
    _cosDeviceContext ctx{};
};

TEST_F(DisconnectUSBWorker, TheWorkerEndsBeforeTheDeviceCloses) {
    for (const LeftWorkerCase& c : kLeftWorkers) {
        SCOPED_TRACE(c.name);
        const uint32_t abortsBefore = module->commandCount(0xF2);
        const _COSAPI_ENUM_ELEMENT element =
            cosapitest::elementOf(cosapitest::enumerate(), USB_MOC_DATA_ADV);
        void* handle = nullptr;
        ASSERT_EQ(COSAPI_Connect(&element, &ctx, &handle), cosret::OK);
        leaveWorker(handle, &ctx, *module, c.left, [&] { module->loseReplies(1); });
        EXPECT_EQ(COSAPI_DisConnect(handle, &ctx), cosret::OK);
        EXPECT_EQ(module->commandCount(0xF2) - abortsBefore, c.aborts);
    }
}

// The emulated module on a serial line, reached through the serial device type.
class DisconnectSerialWorker : public serialtest::SerialTest<emu::SerialFingerprintModule> {
  protected:
    void SetUp() override {
        SerialTest::SetUp();
        firmware.attach(line.get());
        route = std::make_unique<cosapitest::RoutedDeviceType>(kSerialDeviceType, *line);
        firmware.fingers().setHeldPolls(true);
    }
    void TearDown() override {
        route.reset();
        firmware.attach(nullptr);
        SerialTest::TearDown();
    }

    // The aborts the module read; only read once no worker runs.
    size_t aborts() const {
        size_t count = 0;
        for (const emu::Bytes& body : firmware.bodies()) {
            count += !body.empty() && body[0] == 0xF2 ? 1 : 0;
        }
        return count;
    }

    std::unique_ptr<cosapitest::RoutedDeviceType> route;
};

TEST_F(DisconnectSerialWorker, TheWorkerEndsBeforeTheDeviceCloses) {
    for (const _COSAPI_COSTYPE type : {SERIAL_MOC_ADV, SERIAL_MOC_DATA_ADV}) {
        for (const LeftWorkerCase& c : kLeftWorkers) {
            SCOPED_TRACE(testing::Message() << std::hex << type << " " << c.name);
            const size_t abortsBefore = aborts();
            void* handle = nullptr;
            ASSERT_EQ(cosapitest::connectByType(type, "serial", &ctx, &handle), cosret::OK);
            leaveWorker(handle, &ctx, firmware.module(), c.left, [&] { line->loseReplies(1); });
            EXPECT_EQ(COSAPI_DisConnect(handle, &ctx), cosret::OK);
            EXPECT_EQ(aborts() - abortsBefore, c.aborts);
        }
    }
}

// The serial key follows its match with a worker of its own, which asks again while the
// key stays silent.
class DisconnectSerialKeyWorker : public serialtest::SerialTest<emu::SerialModuleFirmware> {
  protected:
    void SetUp() override {
        SerialTest::SetUp();
        firmware.setHandler([this](const emu::Bytes&) -> std::optional<emu::Bytes> {
            if (answered++ == 0) {
                return emu::Bytes{0x90, 0x00};  // the match starts
            }
            return std::nullopt;
        });
        route = std::make_unique<cosapitest::RoutedDeviceType>(kSerialDeviceType, *line);
    }
    void TearDown() override {
        route.reset();
        SerialTest::TearDown();
    }

    size_t answered = 0;  // touched by the line's callers only, under its lock
    std::unique_ptr<cosapitest::RoutedDeviceType> route;
};

TEST_F(DisconnectSerialKeyWorker, TheWorkerEndsBeforeTheDeviceCloses) {
    void* handle = nullptr;
    ASSERT_EQ(cosapitest::connectByType(SERIAL_ADV_SKF_KEY, "serial", &ctx, &handle), cosret::OK);
    _COSAPI_VerifyFPMessage any{};
    ASSERT_EQ(COSAPI_VerifyFP(handle, &ctx, &any), cosret::OK);
    // The match and at least one state request.
    ASSERT_TRUE(usbtest::eventually([&] { return line->writes().size() >= 2; }));
    EXPECT_EQ(COSAPI_DisConnect(handle, &ctx), cosret::OK);
    const size_t written = line->writes().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(line->writes().size(), written);
}

}  // namespace
