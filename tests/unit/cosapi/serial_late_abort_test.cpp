// The asynchronous match-on-chip modules on a serial line stop their worker at a close:
// the module answers the waiting state request for the worker's abort later than the
// worker waits. The worker owes that answer, the close reads it away, and the next
// connection neither fails on it nor takes it for its own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "emulator/module/FingerprintFamily.h"
#include "emulator/serial/SerialDevice.h"
#include "emulator/serial/SerialFingerprintModule.h"
#include "tests/unit/cosapi/RoutedDeviceType.h"
#include "tests/unit/deviceio/UsbTestSupport.h"

namespace {

class SerialLateAbort : public ::testing::TestWithParam<_COSAPI_COSTYPE> {
  protected:
    void SetUp() override {
        firmware.fingers().setHeldPolls(true);
        firmware.attach(&line);
    }
    void TearDown() override { firmware.attach(nullptr); }

    emu::SerialFingerprintModule firmware;
    emu::SerialDevice line{firmware};
};

TEST_P(SerialLateAbort, DoesNotReachTheNextConnection) {
    {
        cosapitest::RoutedConnection verifying(line, 0x14, GetParam(), "serial", 2000);
        _COSAPI_VerifyFPMessage range{};
        range.mode = COSAPI_VERIFY_RANGE;
        COSAPI_InitFPRecord_Index(&range.start, 0);
        range.count = 8;
        ASSERT_EQ(COSAPI_VerifyFP(verifying.handle(), verifying.ctx(), &range), cosret::OK);
        ASSERT_TRUE(usbtest::eventually(
            [&] { return firmware.module().commands().execute("waiting-polls") != "ok polls 0"; }));
        // The answer to the close's abort: the waiting request's "cancelled".
        line.delayNextAnswer(std::chrono::milliseconds(1500));
    }
    EXPECT_FALSE(line.holding());

    cosapitest::RoutedConnection next(line, 0x14, GetParam(), "serial", 2000);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(COSAPI_GetDeviceInfo(next.handle(), next.ctx(), devinfo::FIRMWARE_VERSION, &info),
              cosret::OK);
    EXPECT_EQ(std::string(info.szFirmwareVersion), firmware.module().identity().versionText);
}

INSTANTIATE_TEST_SUITE_P(AsyncModules, SerialLateAbort,
                         ::testing::Values(SERIAL_MOC_DATA_ADV, SERIAL_MOC_ADV, SERIAL_LP_MOC_ADV));

}  // namespace
