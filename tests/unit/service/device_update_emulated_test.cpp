/*
 * Runs the service's firmware update end to end against an emulated module, using the firmware
 * image built into the program. The fixture wires a device object to a temporary config file, a
 * record directory and a library that talks to the emulator. Tests call the update, then compare
 * what the emulated loader recorded, the progress reports and the config file's operation log. One
 * test covers an older module that takes the image once, the other a newer module that is left
 * alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/unit/management/LoaderTestSupport.h"
#include "tests/unit/service/EmulatedDeviceLibrary.h"
#include "tests/unit/service/ServiceDeviceFixture.h"

namespace {

constexpr unsigned long kBlock = 4096;

// The whole update of the service on the emulated module and its loader, with
// the image built into the program.
class EmulatedUpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The bus is shared by the whole process, so a module left plugged in by another test
        // would be seen here too.
        usbemu::EmulatedBus::instance().unplugAll();
        emu::ModuleIdentity identity;
        // Older than the built-in V3.1.69_01, so an update is due unless a test changes the
        // identity.
        identity.versionText = "V3.1.60_01|";
        m_module = std::make_unique<emu::ModuleEmulator>(identity);
        m_library = std::make_unique<svctest::EmulatedDeviceLibrary>(*m_module);
        svctest::writeText(
            m_dir.file("config.json"),
            svctest::configText(svctest::usbEntry(
                svctest::kDataTR560, "\"update_firmware_valid\": 1, \"loader_cos_types\": [185]")));
        m_config = std::make_unique<ConfigManager>(m_dir.file("config.json"));
        m_files = std::make_unique<FingerRecordFiles>(m_dir.file("records"));
        m_device = std::make_unique<FingerServiceDevice>(*m_state, *m_library, *m_config, *m_files,
                                                         g_firmwares());
    }
    void TearDown() override {
        m_device.reset();
        m_module.reset();
        usbemu::EmulatedBus::instance().unplugAll();
    }
    COSAPI_RET update() {
        _cosDeviceContext options{};
        serial_get_connect_dev_context(*m_config, static_cast<_COSAPI_COSTYPE>(svctest::kDataTR560),
                                       &options, true);
        return m_device->try_update_firmware(
            svctest::FakeDeviceLibrary::element(svctest::kDataTR560, "emulated"), options);
    }
    // Counts the update entries through a fresh ConfigManager, so only what reached the file
    // counts, not what m_config holds in memory.
    size_t markers() {
        ConfigManager reread(m_dir.file("config.json"));
        DevConfigAll* all = nullptr;
        EXPECT_EQ(reread.getCurConfig(&all), cosret::OK);
        return static_cast<size_t>(std::count_if(
            all->m_op_logs.begin(), all->m_op_logs.end(),
            [](const DevConfigOpLog& log) { return log.m_operation == "update_firmware"; }));
    }

    // Declared first and so destroyed last, after the objects that work on paths inside it.
    svctest::TempDir m_dir;
    std::unique_ptr<emu::ModuleEmulator> m_module;
    std::unique_ptr<svctest::EmulatedDeviceLibrary> m_library;
    std::unique_ptr<FingerServiceState> m_state = std::make_unique<FingerServiceState>();
    std::unique_ptr<ConfigManager> m_config;
    std::unique_ptr<FingerRecordFiles> m_files;
    std::unique_ptr<FingerServiceDevice> m_device;
};

TEST_F(EmulatedUpdateTest, BuiltInImageTravelsInSummedBlocksOnceAndForAll) {
    const FingerFirmware& firmware = g_firmwares();
    ASSERT_EQ(firmware.size, 188952ul);
    ASSERT_STREQ(firmware.version, "V3.1.69_01|");

    ASSERT_EQ(update(), cosret::OK);
    EXPECT_EQ(m_library->count("toLoader"), 1u);
    EXPECT_EQ(m_module->identity().versionText, "V3.1.69_01|");
    EXPECT_FALSE(m_module->inLoader());

    // 46 full blocks and one padded with 0xFF, each sum as the loader received it.
    const loadertest::LoaderRecord record = loadertest::loaderRecord(*m_module);
    // Rounds up: 188952 bytes give 46 full blocks (188416 bytes) and a last one with 536 image
    // bytes, 47 in all.
    const size_t blocks = (firmware.size + kBlock - 1) / kBlock;
    ASSERT_EQ(record.sums.size(), blocks);
    EXPECT_EQ(record.badSums, 0u);
    for (size_t b = 0; b < blocks; ++b) {
        unsigned sum = 0;
        for (size_t i = b * kBlock; i < (b + 1) * kBlock; ++i) {
            sum += i < firmware.size ? firmware.image[i] : 0xFF;
        }
        // The mask matters: 4096 bytes can add up to 1044480, well past 16 bits.
        EXPECT_EQ(record.sums[b], sum & 0xFFFFu) << "block " << b;
    }

    // One report before each block, then 100.
    ASSERT_EQ(m_library->progress.size(), blocks + 1);
    for (size_t b = 0; b < blocks; ++b) {
        // The cast drops the fraction: block 1 reports 2 (2.17) and block 46 reports 99 (99.7), so
        // 100 comes only from the closing report.
        const double expected = static_cast<double>(b * kBlock) / firmware.size * 100.0;
        EXPECT_EQ(m_library->progress[b], static_cast<unsigned long>(expected)) << b;
    }
    EXPECT_EQ(m_library->progress.back(), 100u);
    EXPECT_EQ(markers(), 1u);

    // Done once: a later run neither connects nor writes another marker.
    m_library->calls.clear();
    ASSERT_EQ(update(), cosret::OK);
    EXPECT_TRUE(m_library->calls.empty());
    EXPECT_EQ(loadertest::loaderRecord(*m_module).updates, 1u);
    EXPECT_EQ(markers(), 1u);
}

TEST_F(EmulatedUpdateTest, NewerModuleKeepsItsFirmware) {
    // Starts from the current identity so that only the version differs.
    emu::ModuleIdentity identity = m_module->identity();
    identity.versionText = "V3.1.70_01|";
    m_module->setIdentity(identity);
    ASSERT_EQ(update(), cosret::OK);
    EXPECT_EQ(m_library->count("toLoaderV2") + m_library->count("toLoader"), 0u);
    EXPECT_EQ(m_module->identity().versionText, "V3.1.70_01|");
    EXPECT_EQ(loadertest::loaderRecord(*m_module).updates, 0u);
    // A skipped update leaves no entry in the log, unlike a completed one.
    EXPECT_EQ(markers(), 0u);
    EXPECT_EQ(m_library->openHandles, 0);
}

}  // namespace
