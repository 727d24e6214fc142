// The match-on-chip modules on HID reports, on a serial line and behind a mass-storage
// interface through the public calls: after one answer that comes late, twice or never,
// every later fingerprint or device call fails or returns its own answer. Their links run
// the module's check: after an answer late or lost it puts them back in step, without a
// reconnect, and it tells a copy read as an answer of a form that anything fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "emulator/devices/CorbyFirmware.h"
#include "emulator/devices/HidReportFirmware.h"
#include "emulator/devices/LinkedFingerModule.h"
#include "emulator/devices/MessageDevice.h"
#include "emulator/serial/SerialDevice.h"
#include "emulator/serial/SerialFingerprintModule.h"
#include "tests/unit/cosapi/AnswerFaultTable.h"
#include "tests/unit/cosapi/RoutedDeviceType.h"

namespace {

using answerfault::Milliseconds;

// The calls a row makes in turn.
enum class ModuleCall { List, VersionText, TouchCount, SerialNumber };

// In turn the calls of `order` (by default the finger list, the version text and the
// serial number) of the module `identity`: no two calls in a row share an answer, and the
// module holds one more finger at each list, so that no list answers another.
class ModuleCalls {
  public:
    ModuleCalls(cosapitest::RoutedConnection& connection, emu::FingerprintFamily& fingers,
                emu::ModuleIdentity identity,
                std::vector<ModuleCall> order = {ModuleCall::List, ModuleCall::VersionText,
                                                 ModuleCall::SerialNumber})
        : m_connection(connection),
          m_fingers(fingers),
          m_identity(std::move(identity)),
          m_order(std::move(order)) {}

    answerfault::Call call() {
        return [this](unsigned n, bool* own) {
            switch (m_order[n % m_order.size()]) {
                case ModuleCall::List:
                    return listed(own);
                case ModuleCall::VersionText:
                    return versionText(own);
                case ModuleCall::TouchCount:
                    return touchCount(own);
                case ModuleCall::SerialNumber:
                    break;
            }
            return serialNumber(own);
        };
    }

  private:
    COSAPI_RET listed(bool* own) {
        const uint64_t slot = m_stored.size();
        EXPECT_TRUE(m_fingers.store(static_cast<uint16_t>(slot), "finger"));
        m_stored.push_back(slot);
        std::vector<_COSAPI_FPRecord> records(kMaxFingers);
        unsigned long count = kMaxFingers;
        const COSAPI_RET ret =
            COSAPI_GetFPList(m_connection.handle(), m_connection.ctx(), records.data(), &count);
        std::vector<uint64_t> listed;
        for (unsigned long i = 0; i < count && i < kMaxFingers; ++i) {
            listed.push_back(records[i].index);
        }
        *own = listed == m_stored;
        return ret;
    }
    COSAPI_RET versionText(bool* own) {
        _COSAPI_DevInfo info{};
        const COSAPI_RET ret = COSAPI_GetDeviceInfo(m_connection.handle(), m_connection.ctx(),
                                                    devinfo::FIRMWARE_VERSION, &info);
        *own = std::string(info.szFirmwareVersion) == m_identity.versionText;
        return ret;
    }
    COSAPI_RET touchCount(bool* own) {
        _COSAPI_DevInfo info{};
        const COSAPI_RET ret = COSAPI_GetDeviceInfo(m_connection.handle(), m_connection.ctx(),
                                                    devinfo::MAX_ENROLL_COUNT, &info);
        *own = info.dwMaxEnrollCount == m_identity.enrollTouches;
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

    static constexpr unsigned long kMaxFingers = 100;

    cosapitest::RoutedConnection& m_connection;
    emu::FingerprintFamily& m_fingers;
    const emu::ModuleIdentity m_identity;
    const std::vector<ModuleCall> m_order;
    std::vector<uint64_t> m_stored;
};

// The module signs a challenge: the command of the links' check.
constexpr uint8_t kModuleCheck = 0xB4;

// After an answer late or lost the link ran its check, which put it back in step.
void expectChecked(const answerfault::Row& row, size_t checks) {
    if (row.fault != answerfault::Fault::Twice) {
        EXPECT_NE(checks, 0u) << "the link caught up without its check";
    }
}

std::vector<answerfault::Row> checkedRows() {
    std::vector<answerfault::Row> rows(std::begin(answerfault::kRows),
                                       std::end(answerfault::kRows));
    rows.push_back(answerfault::kLostRow);
    rows.push_back(answerfault::kCopyFirstRow);
    return rows;
}

// Whether a module command body is the check's.
bool isCheck(const emu::Bytes& body) {
    return !body.empty() && body[0] == kModuleCheck;
}

using ModuleAnswerFaults = ::testing::TestWithParam<answerfault::Row>;

TEST_P(ModuleAnswerFaults, HIDReportModule) {
    emu::LinkedFingerModule module;
    size_t checks = 0;
    emu::HidReportFirmware firmware(
        emu::HidReportLayout::key(),
        emu::modulePacketAnswers([&module, &checks](const emu::Bytes& body) {
            checks += isCheck(body) ? 1 : 0;
            return module.answer(body);
        }));
    emu::MessageDevice line(firmware);
    cosapitest::RoutedConnection connection(line, 0x1D, HID_FP_MODULE, "/dev/hidraw-late-module");
    ModuleCalls calls(connection, module.fingers(), module.module().identity());
    const size_t before = checks;
    answerfault::runRow(line, GetParam(), Milliseconds(300), calls.call());
    expectChecked(GetParam(), checks - before);
}

INSTANTIATE_TEST_SUITE_P(Rows, ModuleAnswerFaults, ::testing::ValuesIn(checkedRows()),
                         answerfault::rowName);

// The module behind a mass-storage interface hands a reply out only to a read request; a
// late one comes to the next request, a copy to the one after it. It has no version text:
// the touch count, whose form anything fits, follows the list.
using CorbyModuleAnswerFaults = ::testing::TestWithParam<answerfault::Row>;

TEST_P(CorbyModuleAnswerFaults, MassStorageModule) {
    emu::LinkedFingerModule module;
    size_t checks = 0;
    emu::CorbyFirmware firmware(
        emu::modulePacketAnswers([&module, &checks](const emu::Bytes& body) {
            checks += isCheck(body) ? 1 : 0;
            return module.answer(body);
        }));
    emu::MessageDevice line(firmware);
    cosapitest::RoutedConnection connection(line, 0x22, MASS_CORBE_G517, "corby-late-module");
    ModuleCalls calls(connection, module.fingers(), module.module().identity(),
                      {ModuleCall::List, ModuleCall::TouchCount, ModuleCall::SerialNumber});
    const size_t before = checks;
    answerfault::runRow(line, GetParam(), Milliseconds(300), calls.call(),
                        [&connection] { connection.reconnect(); });
    expectChecked(GetParam(), checks - before);
}

std::vector<answerfault::Row> corbyRows() {
    std::vector<answerfault::Row> rows = checkedRows();
    rows.insert(rows.end(), std::begin(answerfault::kReconnectRows),
                std::end(answerfault::kReconnectRows));
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, CorbyModuleAnswerFaults, ::testing::ValuesIn(corbyRows()),
                         answerfault::rowName);

// The serial families whose device API signs on the module: the one that answers at once
// and the three that hold their state answer.
struct SerialModuleKind {
    const char* name;
    _COSAPI_COSTYPE type;
    // How often the family sends the list command before its call gives up: the transport
    // resends a command that went unanswered, the asynchronous data family does not.
    unsigned sends;
};

const SerialModuleKind kSerialModuleKinds[] = {{"chip", SERIAL_AUTO_FPMODULE, 5},
                                               {"async_data", SERIAL_MOC_DATA_ADV, 1},
                                               {"async", SERIAL_MOC_ADV, 5},
                                               {"async_low_power", SERIAL_LP_MOC_ADV, 5}};

using SerialModuleRow = std::tuple<SerialModuleKind, answerfault::Row>;
using SerialModuleAnswerFaults = ::testing::TestWithParam<SerialModuleRow>;

TEST_P(SerialModuleAnswerFaults, SerialModule) {
    const SerialModuleKind& kind = std::get<0>(GetParam());
    const answerfault::Row& row = std::get<1>(GetParam());
    emu::SerialFingerprintModule firmware;
    emu::SerialDevice line(firmware);
    firmware.attach(&line);
    auto checks = [&firmware] {
        const std::vector<emu::Bytes>& bodies = firmware.bodies();
        return static_cast<size_t>(std::count_if(bodies.begin(), bodies.end(),
                                                 [](const auto& body) { return isCheck(body); }));
    };
    {
        cosapitest::RoutedConnection connection(line, 0x14, kind.type, "serial");
        ModuleCalls calls(connection, firmware.fingers(), firmware.module().identity());
        const size_t before = checks();
        answerfault::runRow(line, row, Milliseconds(300) * kind.sends, calls.call());
        expectChecked(row, checks() - before);
    }
    firmware.attach(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rows, SerialModuleAnswerFaults,
                         ::testing::Combine(::testing::ValuesIn(kSerialModuleKinds),
                                            ::testing::ValuesIn(checkedRows())),
                         [](const ::testing::TestParamInfo<SerialModuleRow>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
