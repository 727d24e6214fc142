/*
 * Follows a module through firmware update, calibration and firmware download against the fake
 * library. An update reads the module's version, switches it to its loader, transfers the image
 * and looks for the module again; only after that is an update_firmware entry logged. That entry
 * also acts as a marker that stops later updates, so tests that update twice set up anew in
 * between. Results are read from the library's call log, the handle count and the operation log.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/unit/service/ServiceDeviceFixture.h"

namespace {

using svctest::FakeDeviceLibrary;
using svctest::usbEntry;

// Switches updates on and names the type under which the module shows up once it is in its loader.
const std::string kUpdateOn = "\"update_firmware_valid\": 1, \"loader_cos_types\": [" +
                              std::to_string(svctest::kLoaderTR560) + "]";

TEST(FirmwareVersion, ParseCompareAndLoaderForm) {
    struct Case {
        const char* module;
        bool parses;
        bool update;      // against the built-in V3.1.69_01|
        bool secondForm;  // the module takes the second to-loader command
    };
    // An update needs the same first two numbers and a lower third: 3.1.60 is below 3.1.69 and
    // qualifies, 3.0.60 and 3.2.60 do not. The second to-loader form is refused for 3.1.60 and
    // accepted for 3.1.68. Text that does not parse gives false for both questions, so it never
    // leads to an update.
    const Case cases[] = {
        {"V3.1.69_01|", true, false, true},
        {"V3.1.69_07|", true, false, true},
        {"V3.1.60_01|", true, true, false},
        {"V3.1.68_01|", true, true, true},
        {"V3.1.70_01|", true, false, true},  // newer: never flashed back
        {"V3.0.60_01|", true, false, false},
        {"V2.1.60_01|", true, false, false},
        {"V3.2.60_01|", true, false, false},
        {"V3.1.69_01", false, false, false},
        {"V3..69_01|", false, false, false},
        {"V3.1.x9_01|", false, false, false},
        {"V3.1.69_|", false, false, false},
        {"", false, false, false},
        {"V3.1.0000000000000069_01|", false, false, false},  // a piece over 15 characters
        {"V259.1.69_01|", true, false, true},                // kept modulo 256: major 3
    };
    for (const Case& c : cases) {
        unsigned char v[4];
        EXPECT_EQ(FingerServiceDevice::parse_ver_string(c.module, &v[0], &v[1], &v[2], &v[3]),
                  c.parses)
            << c.module;
        EXPECT_EQ(FingerServiceDevice::check_need_update("V3.1.69_01|", c.module), c.update)
            << c.module;
        EXPECT_EQ(FingerServiceDevice::is_to_loader_new_version(c.module), c.secondForm)
            << c.module;
    }
    // 259 - 256 = 3, which is why the table treats this text like V3.1.69: no update, second form.
    unsigned char v[4];
    ASSERT_TRUE(FingerServiceDevice::parse_ver_string("V259.1.69_01|", &v[0], &v[1], &v[2], &v[3]));
    EXPECT_EQ(v[0], 3);
    EXPECT_FALSE(FingerServiceDevice::parse_ver_string(nullptr, &v[0], &v[1], &v[2], &v[3]));
}

class FirmwareUpdateTest : public svctest::ServiceDeviceTest {
  protected:
    // Tests also call this by hand to start over with an empty operation log and the old module
    // version.
    void SetUp() override {
        useConfig(svctest::configText(usbEntry(svctest::kDataTR560, kUpdateOn)));
        // Both forms of the module are present from the start, so the search for the loader after
        // the switch and the search for the module after the transfer each find their device.
        m_library.devices = {FakeDeviceLibrary::element(svctest::kDataTR560, "usb-1"),
                             FakeDeviceLibrary::element(svctest::kLoaderTR560, "usb-2")};
        moduleVersion("V3.1.60_01|");
        m_state->m_options = svctest::connectionOptions();
    }
    void moduleVersion(const char* text) {
        // strncpy fills the rest of the range with zeros, so a shorter version leaves no tail of a
        // longer one. The last byte of the field is not written.
        std::strncpy(m_library.info.szFirmwareVersion, text,
                     sizeof(m_library.info.szFirmwareVersion) - 1);
    }
    COSAPI_RET update(uint32_t cosType = svctest::kDataTR560) {
        // A local copy, so each call starts from the same options.
        _cosDeviceContext options = svctest::connectionOptions();
        return m_device->try_update_firmware(FakeDeviceLibrary::element(cosType, "usb-1"), options);
    }
};

TEST_F(FirmwareUpdateTest, ModuleVersionDecidesUpdateAndLoaderForm) {
    struct Case {
        const char* version;
        const char* toLoader;  // the switch sent, or nothing
    };
    // The last version lacks the closing bar and does not parse; like a version that is new
    // enough, it ends in OK with nothing sent.
    const Case cases[] = {{"V3.1.60_01|", "toLoader"}, {"V3.1.68_01|", "toLoaderV2"},
                          {"V3.1.69_07|", nullptr},    {"V3.1.70_01|", nullptr},
                          {"V3.0.60_01|", nullptr},    {"V3.1.60_01", nullptr}};
    for (const Case& c : cases) {
        // Needed for each case: the entry logged by the first update would otherwise keep the
        // second case from updating.
        SetUp();
        moduleVersion(c.version);
        m_library.calls.clear();
        EXPECT_EQ(update(), cosret::OK) << c.version;
        const bool updated = c.toLoader != nullptr;
        EXPECT_EQ(m_library.count("update"), updated ? 1u : 0u) << c.version;
        if (updated) {
            EXPECT_EQ(m_library.count(c.toLoader), 1u) << c.version;
        }
        EXPECT_EQ(opLogCount("update_firmware"), updated ? 1u : 0u) << c.version;
        EXPECT_EQ(m_library.openHandles, 0) << c.version;
    }
}

TEST_F(FirmwareUpdateTest, SwitchedOffMarkedOrForeignTypesSendNothing) {
    useConfig(svctest::configText(usbEntry(svctest::kDataTR560)));
    EXPECT_EQ(update(), cosret::OK);
    // Updates are switched on for 0x99, but there is no firmware for that type, hence
    // FILE_NOT_FOUND. Type 0x98 has no entry at all and gets NOT_SUPPORTED.
    useConfig(svctest::configText(usbEntry(0x99, kUpdateOn)));
    EXPECT_EQ(update(0x99), cosret::FILE_NOT_FOUND);
    EXPECT_EQ(update(0x98), cosret::NOT_SUPPORTED);
    useConfig(svctest::configText(usbEntry(svctest::kDataTR560, kUpdateOn)));
    // An entry already in the log makes the update end in OK without a command.
    ASSERT_EQ(config().appendOpLog("00", "update_firmware"), cosret::OK);
    EXPECT_EQ(update(), cosret::OK);
    // The log is not cleared in this test, so this covers all four calls above.
    EXPECT_TRUE(m_library.calls.empty());
}

TEST_F(FirmwareUpdateTest, ModuleAlreadyInItsLoaderIsUpdatedWithoutVersionCheck) {
    // This answer to the connection means that the module is already in its loader. Its version
    // cannot be asked for there, so no "info" is sent and the transfer goes ahead.
    m_library.connectResults = {cosret::DEV_STATE_INVALID};
    EXPECT_EQ(update(), cosret::OK);
    EXPECT_EQ(m_library.count("info"), 0u);
    EXPECT_EQ(m_library.count("update"), 1u);
    EXPECT_EQ(opLogCount("update_firmware"), 1u);
}

TEST_F(FirmwareUpdateTest, FailedTransferIsRetriedOnceThenReported) {
    m_library.updateResults = {cosret::COMMUNICATE_FAIL};
    EXPECT_EQ(update(), cosret::OK);
    EXPECT_EQ(m_library.count("update"), 2u);

    // The first half ended in a logged update, which would stop this one before its transfer.
    SetUp();
    m_library.calls.clear();
    // Two different failures show that the code of the last transfer is reported. No marker is
    // logged, so a later start can try again.
    m_library.updateResults = {cosret::DEV_TIMEOUT, cosret::COMMUNICATE_FAIL};
    EXPECT_EQ(update(), cosret::COMMUNICATE_FAIL);
    EXPECT_EQ(m_library.count("update"), 2u);
    EXPECT_EQ(m_library.openHandles, 0);
    EXPECT_EQ(opLogCount("update_firmware"), 0u);
}

TEST_F(FirmwareUpdateTest, ModuleThatDoesNotComeBackLeavesNoMarker) {
    // Only the loader is present: it can be found for the transfer, but the search for the module
    // afterwards fails.
    m_library.devices = {FakeDeviceLibrary::element(svctest::kLoaderTR560, "usb-2")};
    m_library.connectResults = {cosret::DEV_STATE_INVALID};
    EXPECT_EQ(update(), cosret::ENUM_FAIL);
    EXPECT_EQ(opLogCount("update_firmware"), 0u);

    m_library.devices.clear();
    m_library.connectResults = {cosret::DEV_STATE_INVALID};
    EXPECT_EQ(update(), cosret::ENUM_FAIL);  // no loader either
}

TEST_F(FirmwareUpdateTest, CalibrationOncePerSerialNumber) {
    // Points into the shared state, so writing through it changes which module the next
    // smartCalibrate call sees.
    unsigned char* serial = m_state->m_bioDevs.devInfos[0].pbSerialNumber;
    std::memset(serial, 0xA1, 32);
    EXPECT_EQ(m_device->smartCalibrate(), cosret::OK);
    EXPECT_EQ(m_device->smartCalibrate(), cosret::OK);
    EXPECT_EQ(m_library.count("calibrate"), 1u);
    EXPECT_EQ(opLogCount("calibrate"), 1u);

    // One changed byte at the very end makes it another module, so the comparison has to cover all
    // 32 bytes.
    serial[31] = 0xB2;
    EXPECT_EQ(m_device->smartCalibrate(), cosret::OK);
    EXPECT_EQ(m_library.count("calibrate"), 2u);
    EXPECT_EQ(opLogCount("calibrate"), 2u);
    // The log holds the serial number as uppercase hexadecimal, two digits per byte: 31 times "A1"
    // and then "B2". It is at the front because new entries are inserted there.
    std::string expected;
    for (int i = 0; i < 31; ++i) {
        expected += "A1";
    }
    EXPECT_EQ(config().m_op_logs.front().m_device_sn, expected + "B2");
}

}  // namespace

namespace {

TEST_F(FirmwareUpdateTest, DownloadErasesTheModuleAndUsesTheRawBootLoader) {
    // 160 is 0xA0, the type of the device added next; without that device the search for the raw
    // boot loader would find nothing.
    useConfig(svctest::configText(svctest::usbEntry(
        svctest::kDataTR560, "\"download_firmware_valid\": 1, \"raw_loader_cos_types\": [160]")));
    m_library.devices.push_back(svctest::FakeDeviceLibrary::element(0xA0, "usb-3"));
    _cosDeviceContext options = svctest::connectionOptions();
    EXPECT_EQ(m_device->try_download_firmware(
                  svctest::FakeDeviceLibrary::element(svctest::kDataTR560, "usb-1"), options),
              cosret::OK);
    EXPECT_EQ(m_library.count("clear"), 1u);
    EXPECT_EQ(m_library.count("download"), 1u);
    EXPECT_EQ(m_library.count("enum"), 1u);  // the raw boot loader is sought, nothing after
    EXPECT_EQ(opLogCount("download_firmware"), 1u);
    EXPECT_EQ(m_library.openHandles, 0);
}

}  // namespace
