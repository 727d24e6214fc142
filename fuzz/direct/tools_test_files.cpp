// The test tools' files: a JSON test configuration loaded into its record (sections
// handed on as text, entries kept as far as they were read), and the firmware
// replacement's stage record read back.
// Input: the file's bytes.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fuzz/harness/SeedMode.h"
#include "fuzz/harness/TempDirectory.h"
#include "tools/common/TestConfigure.h"
#include "tools/common/TestFPModuleUpdate.h"

namespace {

// The two entries of the first list differ in shape: the usb one nests objects, the uart one has a
// path list and line settings instead, so one seed holds both forms.
const char kFull[] = R"({
    "support_cos_configures": [
        {"cos_type": 173, "loader_type": 185, "hw_type": "usb", "is_loader": 0,
         "dev_info": {"sn_len": 16},
         "finger_module_feature": {"finger_mode": "moh", "support_set_enroll_id": 1,
            "support_data_record": 0, "support_verify_seperate_records": 1,
            "support_verify_mos_extract_feature": 0, "support_return_enroll_result": 1,
            "support_set_enroll_count": 0, "img_width": 80, "img_height": 64,
            "support_pids": [1, 2], "crypt_communicate": 1}},
        {"cos_type": 20, "loader_type": 34, "hw_type": "uart", "uart_paths": ["/dev/ttyS0"],
         "uart_baudrate": 115200, "uart_stop_bit": 0}
    ],
    "cosapi_library_configure": {"enable_log": 1},
    "tool_configure_update_cos": {"origin_cos_types": [172], "dest_cos_types": [185],
        "cos_path": "fpcos/FPCOS_Update.bin", "start_check": 1, "start_devinfo": 1,
        "end_check": 1, "end_devinfo": 1, "easy_text": 0, "remove_all_records": 0, "loop": 1,
        "dest_fw_version": "V3.1.69_01|"},
    "tool_configure_get_image_ex": {"db_name": "TR", "default_enroll_count": 10,
        "default_verify_0_count": 5, "default_verify_45_count": 5, "default_verify_90_count": 5,
        "get_image_type": "smodule", "with_ms": 1},
    "tool_configure_out_fp": {"custom_enroll_start": 1, "enroll_start_id": 0,
        "auto_test_id": 3, "enroll_verify_timeout": 60000}
})";

}  // namespace

// Writes tools0 to tools4: the full configuration, one with an empty list, a JSON text cut off
// after its first brace, an empty file and a binary stage record. The first failed write ends it.
bool fuzzing::writeSeeds(const std::string& dir) {
    std::vector<std::string> texts = {kFull, R"({"support_cos_configures": []})", "{", ""};
    // Bytes 0 and 4 become 1 and the 12 characters of the path take bytes 5 to 16. The replacement
    // is as long as what it replaces, so the size stays 264 and a zero follows the path.
    std::string stage(264, '\0');
    stage[0] = 1;
    stage[4] = 1;
    stage.replace(5, 12, "/dev/ttyAMA1");
    texts.push_back(stage);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!writeSeedFile(dir, "tools" + std::to_string(i),
                           Bytes(texts[i].begin(), texts[i].end()))) {
            return false;
        }
    }
    return true;
}

// The same bytes go through both readers, the JSON loader first. An input whose file cannot be
// written is skipped, not reported as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string directory = fuzzing::scratchDirectory() + "/";
    const std::string path = directory + "config.json";
    if (!fuzzing::writeFile(path, fuzzing::Bytes(data, data + size))) {
        return 0;
    }
    trftools::TestConfigure configure;
    trftools::TestConfigure::loadConfig(path.c_str(), &configure);
    // The result is not looked at: the directory may exist already, and if it could not be made,
    // the write below fails and ends the run.
    mkdir((directory + "fpcos").c_str(), 0700);
    if (!fuzzing::writeFile(directory + "fpcos/download_stage",
                            fuzzing::Bytes(data, data + size))) {
        return 0;
    }
    trftools::_updateContext record{};
    trftools::test_g742_get_stage(&record, directory.c_str());
    return 0;
}
