#ifndef TOOLS_COMMON_TESTCONFIGURE_H
#define TOOLS_COMMON_TESTCONFIGURE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"

// A JSON test configuration: which modules a test looks for and how they are attached,
// what they can do, and the settings of the test flows. Every section record keeps
// `inited` at 0 until its whole section has been read.
namespace trftools {

// How a module is attached.
enum : uint32_t {
    HW_TYPE_UNKNOWN = 0,
    HW_TYPE_USB = 1,
    HW_TYPE_UART = 2,
};

// Where the module matches.
enum : uint32_t {
    FINGER_MODE_UNKNOWN = 0,
    FINGER_MODE_MOC = 1,
    FINGER_MODE_MOH = 2,
    FINGER_MODE_MOS = 3,
};

// Which image collection flow.
enum : uint32_t {
    GET_IMAGE_TYPE_DEFAULT = 0,
    GET_IMAGE_TYPE_SMODULE = 1,
    GET_IMAGE_TYPE_SIMPLE = 2,
};

struct TestConfig_DeviceInfo {
    uint8_t inited = 0;
    uint64_t sn_len = 16;
};

struct TestConfig_FingerModuleFeature {
    uint8_t inited = 0;
    uint32_t finger_mode = FINGER_MODE_MOC;
    uint8_t support_set_enroll_id = 1;
    uint8_t support_data_record = 0;
    uint8_t support_verify_seperate_records = 1;
    uint8_t support_verify_mos_extract_feature = 0;
    uint8_t support_return_enroll_result = 1;
    uint8_t support_set_enroll_count = 0;
    uint64_t img_width = 0;
    uint64_t img_height = 0;
    std::vector<_COSAPI_PID> support_pids;
    uint8_t crypt_communicate = 1;
};

struct TestConfig_COSConfigure {
    _COSAPI_COSTYPE cos_type = static_cast<_COSAPI_COSTYPE>(27);
    _COSAPI_COSTYPE loader_type = static_cast<_COSAPI_COSTYPE>(0);
    uint32_t hw_type = HW_TYPE_UNKNOWN;
    uint8_t is_loader = 0;
    std::vector<std::string> uart_paths;
    uint32_t uart_baudrate = 57600;
    uint32_t uart_stop_bit = 0;
    TestConfig_DeviceInfo dev_info;
    TestConfig_FingerModuleFeature finger_module_feature;
};

struct TestConfig_COSAPI_Library_Configure {
    uint8_t inited = 0;
    int64_t enable_log = 0;
};

struct TestConfig_ToolConfigure_UpdateCOS {
    uint8_t inited = 0;
    std::vector<_COSAPI_COSTYPE> origin_cos_types;
    std::vector<_COSAPI_COSTYPE> dest_cos_types;
    std::string cos_path;
    uint8_t start_check = 0;
    uint8_t start_devinfo = 0;
    uint8_t end_check = 0;
    uint8_t end_devinfo = 0;
    uint8_t easy_text = 0;
    uint8_t remove_all_records = 0;
    uint8_t loop = 0;
    uint8_t has_dest_fw_version = 0;
    std::string dest_fw_version;
};

struct TestConfig_ToolConfigure_GetImageEx {
    uint8_t inited = 0;
    std::string db_name = "TR";
    uint64_t default_enroll_count = 0;
    uint64_t default_verify_0_count = 0;
    uint64_t default_verify_45_count = 0;
    uint64_t default_verify_90_count = 0;
    uint32_t get_image_type = GET_IMAGE_TYPE_DEFAULT;
    int64_t with_ms = 0;
};

struct TestConfig_ToolConfigure_OutFP {
    uint8_t inited = 0;
    uint8_t custom_enroll_start = 0;
    uint64_t enroll_start_id = 0;
    uint64_t auto_test_id = UINT64_MAX;
    uint64_t enroll_verify_timeout = 0;
};

class TestConfigure {
  public:
    std::vector<TestConfig_COSConfigure> support_cos_configures;
    TestConfig_COSAPI_Library_Configure cosapi_library_configure;
    TestConfig_ToolConfigure_UpdateCOS tool_configure_update_cos;
    TestConfig_ToolConfigure_GetImageEx tool_configure_get_image_ex;
    TestConfig_ToolConfigure_OutFP tool_configure_out_fp;

    // Fills `configure` from the file; a relative path lies below the program's directory.
    static COSAPI_RET loadConfig(const char* path, TestConfigure* configure);

    // The configuration of `path`, loaded on first use and kept for the whole process.
    // A path that failed to load fails at once later on, with IN_DATA_INVALID.
    static COSAPI_RET getInstance(const char* path, const TestConfigure** configure);

    // Each section parser reads the section's JSON text; 0 or IN_DATA_INVALID.
    static COSAPI_RET parseJson(const char* text, TestConfig_COSConfigure* record);
    static COSAPI_RET parseJson(const char* text, TestConfig_DeviceInfo* record);
    static COSAPI_RET parseJson(const char* text, TestConfig_FingerModuleFeature* record);
    static COSAPI_RET parseJson(const char* text, TestConfig_COSAPI_Library_Configure* record);
    static COSAPI_RET parseJson(const char* text, TestConfig_ToolConfigure_UpdateCOS* record);
    static COSAPI_RET parseJson(const char* text, TestConfig_ToolConfigure_GetImageEx* record);
    static COSAPI_RET parseJson(const char* text, TestConfig_ToolConfigure_OutFP* record);

  private:
    // Loaded configurations by path; null for a path whose loading failed.
    static std::map<std::string, std::unique_ptr<TestConfigure>> m_instances;
};

}  // namespace trftools

#endif
