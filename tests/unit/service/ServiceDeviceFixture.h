#ifndef TESTS_UNIT_SERVICE_SERVICEDEVICEFIXTURE_H
#define TESTS_UNIT_SERVICE_SERVICEDEVICEFIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "service/FingerServiceDevice.h"
#include "tests/unit/service/FakeDeviceLibrary.h"
#include "unit/service/service_test_files.h"

namespace svctest {

constexpr uint32_t kDataTR560 = 0xC2;
constexpr uint32_t kLoaderTR560 = 0xB9;

// One configuration entry of a USB module type with the required keys; `extra`
// adds keys ("" for none).
inline std::string usbEntry(uint32_t cosType, const std::string& extra = "") {
    return "{\"cos_type\": " + std::to_string(cosType) +
           ", \"hw_type\": \"usb\", \"sn_binding\": 0, \"support_pids\": []" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

inline std::string configText(const std::string& entries, int wbfAsMoh = 1, int sync = 0,
                              int uartChange = 0) {
    return "{\"operation_logs\": [], \"support_cos_types\": [" + entries +
           "], \"wbf_as_moh\": " + std::to_string(wbfAsMoh) +
           ", \"uart_change_from_57600\": " + std::to_string(uartChange) +
           ", \"need_check_dev_count\": 0, \"enum_retry_count\": 1, \"enum_retry_gap\": 0, "
           "\"sync_device_records\": " +
           std::to_string(sync) + "}";
}

// The options a connection is made with (those of the configuration's entry).
inline _cosDeviceContext connectionOptions() {
    _cosDeviceContext options{};
    options.timeoutEnabled = 1;
    options.timeout = 300;
    return options;
}

// The device side of the service on a fake library, a configuration file and a
// record directory in a temporary directory.
class ServiceDeviceTest : public ::testing::Test {
  protected:
    // No road leaves the module's answer without a time limit.
    void TearDown() override { EXPECT_EQ(m_library.unlimited, std::vector<std::string>{}); }

    void useConfig(const std::string& text) {
        writeText(m_dir.file("config.json"), text);
        m_config = std::make_unique<ConfigManager>(m_dir.file("config.json"));
        m_files = std::make_unique<FingerRecordFiles>(m_dir.file("records"));
        m_device = std::make_unique<FingerServiceDevice>(*m_state, m_library, *m_config, *m_files,
                                                         m_firmware);
    }
    DevConfigAll& config() {
        DevConfigAll* all = nullptr;
        EXPECT_EQ(m_config->getCurConfig(&all), cosret::OK);
        return *all;
    }
    size_t opLogCount(const std::string& operation) {
        ConfigManager reread(m_dir.file("config.json"));
        DevConfigAll* all = nullptr;
        EXPECT_EQ(reread.getCurConfig(&all), cosret::OK);
        return static_cast<size_t>(
            std::count_if(all->m_op_logs.begin(), all->m_op_logs.end(),
                          [&](const DevConfigOpLog& log) { return log.m_operation == operation; }));
    }

    TempDir m_dir;
    std::unique_ptr<FingerServiceState> m_state = std::make_unique<FingerServiceState>();
    FakeDeviceLibrary m_library;
    const unsigned char m_image[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    FingerFirmware m_firmware{
        {0xB9, 0xC2, 0xC6, 0xC8, 0xCA, 0xCC, 0xE1, 0xA0}, "V3.1.69_01|", m_image, sizeof(m_image)};
    std::unique_ptr<ConfigManager> m_config;
    std::unique_ptr<FingerRecordFiles> m_files;
    std::unique_ptr<FingerServiceDevice> m_device;
};

}  // namespace svctest

#endif
