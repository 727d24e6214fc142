// The service's configuration file: read whole, parsed (a missing or mistyped key
// fails the load, a bad list entry stays empty), an operation-log entry put at its
// front and the file written back and read again; the per-type connection options
// and the enumeration filter that read it.
// Input: the file's bytes.
#include <string>
#include <vector>

#include "fuzz/harness/SeedMode.h"
#include "fuzz/harness/TempDirectory.h"
#include "service/FingerServiceDevice.h"
#include "tests/unit/service/FakeDeviceLibrary.h"

namespace {

// A file meant to load whole: its one type, 172, is 0xAC, the number of the first fake device
// enumerated below.
const char kShipped[] = R"({
    "operation_logs": [],
    "support_cos_types": [
        {
            "cos_type": 172, "hw_type": "usb", "sn_binding": 1, "support_pids": [],
            "start_enroll_id": 0, "max_total_record_count": 50, "update_firmware_valid": 0,
            "download_firmware_valid": 0, "record_is_vector": 0,
            "usb_id": [{"vid": "2F0A", "pid": "8020"}], "support_usb_selective_suspend": 0,
            "enroll_timeout": 60000, "verify_before_enroll": 0, "communicate_test_when_enum": 1,
            "support_fast_launch_poa": 0
        }
    ],
    "wbf_as_moh": 1, "uart_change_from_57600": 0, "need_check_dev_count": 1,
    "enum_retry_count": 3, "enum_retry_gap": 500, "sync_device_records": 1
})";

// Good and bad values side by side: a number for a serial, a list for an operation, "xyz" where
// hex digits go, "10000" one past 16 bits, 2147483648 one past a signed 32-bit int, and a text for
// the last cos_type.
const char kWithLogsAndUart[] = R"({
    "operation_logs": [
        {"device_sn": "00ff", "operation": "update_firmware", "time": "2024-01-01 00:00:00:000"},
        {"device_sn": 5, "operation": []}
    ],
    "support_cos_types": [
        {"cos_type": 194, "hw_type": "usb", "sn_binding": 0, "support_pids": [4, 5],
         "loader_cos_types": [185], "raw_loader_cos_types": [], "record_is_vector": 1,
         "usb_id": [{"vid": "2F0A", "pid": "xyz"}, {"vid": "10000", "pid": "1"}]},
        {"cos_type": 20, "hw_type": "uart", "uart_baudrate": 57600, "uart_paths": ["/dev/ttyS0", 7],
         "sn_binding": 0, "support_pids": []},
        {"cos_type": "172"}
    ],
    "wbf_as_moh": 0, "uart_change_from_57600": 1, "need_check_dev_count": 0,
    "enum_retry_count": -1, "enum_retry_gap": 2147483648, "sync_device_records": 0
})";

}  // namespace

bool fuzzing::writeSeeds(const std::string& dir) {
    // The last three are an object without keys, JSON cut off after its first character, and an
    // empty file.
    const std::vector<std::string> texts = {kShipped, kWithLogsAndUart, "{}", "[", ""};
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!writeSeedFile(dir, "config" + std::to_string(i),
                           Bytes(texts[i].begin(), texts[i].end()))) {
            return false;
        }
    }
    return true;
}

// Returns 0 for a rejected file too, so libFuzzer may still keep that input in its corpus.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzing::scratchDirectory() + "/config.json";
    if (!fuzzing::writeFile(path, fuzzing::Bytes(data, data + size))) {
        return 0;
    }
    // The manager gets only the path, so the input must be on disk before this.
    ConfigManager manager(path);
    DevConfigAll* config = nullptr;
    if (manager.getCurConfig(&config) != cosret::OK) {
        return 0;
    }
    // The numbers are copied out first, so no loop holds a reference into the config's list while
    // the calls below work on the same manager.
    std::vector<uint32_t> types;
    for (const DevConfigSupportCOSType& entry : config->m_support_cos_types) {
        types.push_back(entry.m_cos_type);
    }
    for (uint32_t type : types) {
        // Zeroed afresh for each type, so no option carries over from the one before.
        _cosDeviceContext options{};
        serial_get_connect_dev_context(manager, static_cast<_COSAPI_COSTYPE>(type), &options, true);
    }
    svctest::FakeDeviceLibrary library;
    // 0xAC, 0xC2 and 0x14 are 172, 194 and 20, the seeds' types; the last path is also the second
    // seed's uart path.
    library.devices = {svctest::FakeDeviceLibrary::element(0xAC, "usb:1"),
                       svctest::FakeDeviceLibrary::element(0xC2, "usb:2"),
                       svctest::FakeDeviceLibrary::element(0x14, "/dev/ttyS0")};
    _COSAPI_ENUM_ELEMENT found[8];
    // Goes in as the room in found, so the two sizes must stay equal.
    size_t count = 8;
    deviceEnum(library, manager, found, &count);
    config->appendOpLog("00ff", "update_firmware");
    if (manager.storeConfig() == cosret::OK) {
        // A second manager on the same path takes the entry from the written file, not from the
        // first one's memory.
        ConfigManager reread(path);
        reread.getCurConfig(&config);
    }
    return 0;
}
