// The match-on-chip modules on HID reports and on a serial line through the public
// calls: after one answer that comes late or twice, every later fingerprint or device
// call fails or returns its own answer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "emulator/devices/HidReportFirmware.h"
#include "emulator/devices/LinkedFingerModule.h"
#include "emulator/devices/MessageDevice.h"
#include "emulator/serial/SerialDevice.h"
#include "emulator/serial/SerialFingerprintModule.h"
#include "tests/unit/cosapi/AnswerFaultTable.h"
#include "tests/unit/cosapi/RoutedDeviceType.h"

namespace {

using answerfault::Milliseconds;

// In turn the finger list (one finger, in slot 3), the version text and the serial
// number of the module `identity`: no two calls in a row share an answer.
class ModuleCalls {
  public:
    ModuleCalls(cosapitest::RoutedConnection& connection, emu::ModuleIdentity identity)
        : m_connection(connection), m_identity(std::move(identity)) {}

    answerfault::Call call() {
        return [this](unsigned n, bool* own) {
            switch (n % 3) {
                case 0:
                    return listed(own);
                case 1:
                    return versionText(own);
                default:
                    return serialNumber(own);
            }
        };
    }

  private:
    COSAPI_RET listed(bool* own) {
        _COSAPI_FPRecord records[8] = {};
        unsigned long count = 8;
        const COSAPI_RET ret =
            COSAPI_GetFPList(m_connection.handle(), m_connection.ctx(), records, &count);
        *own = count == 1 && records[0].index == 3;
        return ret;
    }
    COSAPI_RET versionText(bool* own) {
        _COSAPI_DevInfo info{};
        const COSAPI_RET ret = COSAPI_GetDeviceInfo(m_connection.handle(), m_connection.ctx(),
                                                    devinfo::FIRMWARE_VERSION, &info);
        *own = std::string(info.szFirmwareVersion) == m_identity.versionText;
        return ret;
    }
    COSAPI_RET serialNumber(bool* own) {
        _COSAPI_DevInfo info{};
        const COSAPI_RET ret = COSAPI_GetDeviceInfo(m_connection.handle(), m_connection.ctx(),
                                                    devinfo::SERIAL_NUMBER, &info);
        *own = std::memcmp(info.pbSerialNumber, m_identity.serialNumber.data(),
                           m_identity.serialNumber.size()) == 0;
        return ret;
    }

    cosapitest::RoutedConnection& m_connection;
    const emu::ModuleIdentity m_identity;
};

using ModuleAnswerFaults = ::testing::TestWithParam<answerfault::Row>;

TEST_P(ModuleAnswerFaults, HIDReportModule) {
    emu::LinkedFingerModule module;
    ASSERT_TRUE(module.fingers().store(3, "index"));
    emu::HidReportFirmware firmware(emu::HidReportLayout::key(),
                                    emu::modulePacketAnswers([&module](const emu::Bytes& body) {
                                        return module.answer(body);
                                    }));
    emu::MessageDevice line(firmware);
    cosapitest::RoutedConnection connection(line, 0x1D, HID_FP_MODULE, "/dev/hidraw-late-module");
    ModuleCalls calls(connection, module.module().identity());
    answerfault::runRow(line, GetParam(), Milliseconds(300), calls.call());
}

TEST_P(ModuleAnswerFaults, SerialModule) {
    emu::SerialFingerprintModule firmware;
    ASSERT_TRUE(firmware.fingers().store(3, "index"));
    emu::SerialDevice line(firmware);
    firmware.attach(&line);
    {
        cosapitest::RoutedConnection connection(line, 0x14, SERIAL_AUTO_FPMODULE, "serial");
        ModuleCalls calls(connection, firmware.module().identity());
        answerfault::runRow(line, GetParam(), Milliseconds(300), calls.call());
    }
    firmware.attach(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rows, ModuleAnswerFaults, ::testing::ValuesIn(answerfault::kRows),
                         answerfault::rowName);

}  // namespace
