/*
 * Checks how a JSON file becomes a TestConfigure: which texts are refused, which values a section
 * holds afterwards, and what the cached instance returns. The fixture writes text to a temporary
 * file and passes its path to loadConfig, while the section tests hand JSON straight to parseJson
 * with one structure. A fault in a top-level section fails the whole load, but a fault inside an
 * entry of support_cos_configures only ends that entry early. Expected values therefore mix parsed
 * fields with defaults that parsing did not reach, and the inited flags tell the two apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/tools/ToolsTestSupport.h"
#include "tools/common/TestConfigure.h"

namespace {

using toolstest::TempDir;
using trftools::TestConfigure;

// A bare member without outer braces, so a case can place it after a comma or wrap it. Texts that
// should load need it, because the library section is required.
const std::string kLibrary = R"("cosapi_library_configure": {"enable_log": 1})";

// The text is a std::string, not a literal pointer, because several rows are joined with kLibrary
// at run time.
struct LoadCase {
    const char* name;
    std::string text;
    COSAPI_RET status;
};

class TestConfigureLoad : public ::testing::Test {
  protected:
    // Each call overwrites the same config.json. That works for a series of texts only because
    // loadConfig reads the file anew, unlike getInstance, which remembers a path.
    COSAPI_RET load(const std::string& text, TestConfigure* configure) {
        const std::string path = dir.file("config.json");
        toolstest::putFile(path, std::vector<uint8_t>(text.begin(), text.end()));
        return TestConfigure::loadConfig(path.c_str(), configure);
    }
    TempDir dir;
};

TEST_F(TestConfigureLoad, StatusOfEachKindOfFile) {
    // The row "smallest file" is the baseline: an empty list plus the library section. An optional
    // section may be absent, but once present it must be well formed, so the number 3 in place of
    // an object fails the load. The same holds for a single optional key: enroll_verify_timeout
    // may be left out, yet the text "9" is refused.
    const LoadCase cases[] = {
        {"library section required", R"({"support_cos_configures": []})", cosret::IN_DATA_INVALID},
        {"list required", "{" + kLibrary + "}", cosret::IN_DATA_INVALID},
        {"list not an array", R"({"support_cos_configures": {}, )" + kLibrary + "}",
         cosret::IN_DATA_INVALID},
        {"smallest file", R"({"support_cos_configures": [], )" + kLibrary + "}", cosret::OK},
        {"library switch missing",
         R"({"support_cos_configures": [], "cosapi_library_configure": {}})",
         cosret::IN_DATA_INVALID},
        {"library switch as text",
         R"({"support_cos_configures": [], "cosapi_library_configure": {"enable_log": "1"}})",
         cosret::IN_DATA_INVALID},
        {"bad entry still loads",
         R"({"support_cos_configures": [{"cos_type": "x"}], )" + kLibrary + "}", cosret::OK},
        {"update section not an object",
         R"({"support_cos_configures": [], "tool_configure_update_cos": 3, )" + kLibrary + "}",
         cosret::IN_DATA_INVALID},
        {"image section incomplete",
         R"({"support_cos_configures": [], "tool_configure_get_image_ex": {"db_name": "A"}, )" +
             kLibrary + "}",
         cosret::IN_DATA_INVALID},
        {"output timeout as text",
         R"({"support_cos_configures": [], "tool_configure_out_fp": {"custom_enroll_start": 1,
            "enroll_start_id": 2, "auto_test_id": 3, "enroll_verify_timeout": "9"}, )" +
             kLibrary + "}",
         cosret::IN_DATA_INVALID},
        {"not JSON", "{support_cos_configures", cosret::IN_DATA_INVALID},
        {"empty file", "", cosret::IN_DATA_INVALID},
    };
    for (const LoadCase& c : cases) {
        // A new object for each row keeps values parsed from one text out of the next.
        TestConfigure configure;
        EXPECT_EQ(load(c.text, &configure), c.status) << c.name;
    }
}

TEST_F(TestConfigureLoad, AMissingFileIsABadArgument) {
    TestConfigure configure;
    // A path that cannot be read is an argument error, whereas a file that exists but is empty
    // counts as invalid data in the table above.
    EXPECT_EQ(TestConfigure::loadConfig(dir.file("none.json").c_str(), &configure),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(TestConfigure::loadConfig(nullptr, &configure), cosret::ARGUMENTBAD);
}

// The entries stop at different points, which fixes the order of reading: cos_type, loader_type,
// hw_type, then the serial settings. Moving a key in the parser changes what a broken entry
// retains.
TEST_F(TestConfigureLoad, EntriesKeepWhatTheirParserReached) {
    TestConfigure configure;
    ASSERT_EQ(load(R"({"support_cos_configures": [
        {"cos_type": 173, "loader_type": 185, "hw_type": "usb"},
        {"cos_type": 20, "loader_type": 34, "hw_type": "uart", "is_loader": 7},
        {"cos_type": 18, "loader_type": 32, "hw_type": "uart", "uart_paths": ["/dev/ttyS1", "/dev/ttyS2"],
         "uart_baudrate": 115200, "uart_stop_bit": 2, "dev_info": {"sn_len": 32}},
        {"cos_type": 172, "hw_type": "usb"},
        {"cos_type": 172, "loader_type": 185, "hw_type": "USB"}], )" +
                       kLibrary + "}",
                   &configure),
              cosret::OK);
    const auto& entries = configure.support_cos_configures;
    // Broken entries are kept in their place, so indexes follow the order in the file. The
    // assertion ends the test before an index could run past a shorter list.
    ASSERT_EQ(entries.size(), 5u);

    EXPECT_EQ(entries[0].cos_type, USB_MOH_TR560);
    EXPECT_EQ(entries[0].loader_type, USB_WBF_TR560_LOADER);
    EXPECT_EQ(entries[0].hw_type, trftools::HW_TYPE_USB);
    EXPECT_EQ(entries[0].is_loader, 0);
    // The default rate is present even on a USB entry, which has no serial settings in its text.
    EXPECT_EQ(entries[0].uart_baudrate, 57600u);
    EXPECT_EQ(entries[0].dev_info.inited, 0);
    // The length 16 is a default, as inited is still 0. Code that needs to know whether the file
    // gave a length has to look at the flag.
    EXPECT_EQ(entries[0].dev_info.sn_len, 16u);
    // Without the object the feature values stay as they were before parsing.
    EXPECT_EQ(entries[0].finger_module_feature.inited, 0);
    EXPECT_EQ(entries[0].finger_module_feature.finger_mode, trftools::FINGER_MODE_MOC);
    EXPECT_EQ(entries[0].finger_module_feature.crypt_communicate, 1);

    // A serial entry without its ports stops there and keeps the default rate.
    EXPECT_EQ(entries[1].hw_type, trftools::HW_TYPE_UART);
    // The file says 7 and the field holds 1, so the value is reduced to a flag.
    EXPECT_EQ(entries[1].is_loader, 1);
    EXPECT_TRUE(entries[1].uart_paths.empty());
    EXPECT_EQ(entries[1].uart_baudrate, 57600u);

    EXPECT_EQ(entries[2].uart_paths, (std::vector<std::string>{"/dev/ttyS1", "/dev/ttyS2"}));
    EXPECT_EQ(entries[2].uart_baudrate, 115200u);
    EXPECT_EQ(entries[2].uart_stop_bit, 2u);
    // An object with sn_len alone is enough to mark dev_info as read and to replace 16 with 32.
    EXPECT_EQ(entries[2].dev_info.inited, 1);
    EXPECT_EQ(entries[2].dev_info.sn_len, 32u);

    // A missing loader type stops the entry before its attachment is read.
    EXPECT_EQ(entries[3].cos_type, USB_MOC_TR560);
    EXPECT_EQ(entries[3].hw_type, trftools::HW_TYPE_UNKNOWN);
    // This entry has both types, so only the spelling "USB" is at fault: the match is
    // case-sensitive, and the load still succeeds.
    EXPECT_EQ(entries[4].hw_type, trftools::HW_TYPE_UNKNOWN);
}

TEST_F(TestConfigureLoad, SectionsBeforeParsingAndAfter) {
    TestConfigure configure;
    ASSERT_EQ(load(R"({"support_cos_configures": [{"cos_type": 173, "loader_type": 185,
        "hw_type": "usb", "finger_module_feature": {"finger_mode": "moh",
        "support_set_enroll_id": 0, "support_data_record": 1, "support_verify_seperate_records": 0,
        "support_verify_mos_extract_feature": 1, "support_return_enroll_result": 0,
        "support_set_enroll_count": 1, "img_width": 80, "img_height": 64,
        "support_pids": [3, 5], "crypt_communicate": 0}}], )" +
                       kLibrary + "}",
                   &configure),
              cosret::OK);
    // The reference points into the vector inside configure, so it is valid only while that object
    // lives and the vector is not resized.
    const trftools::TestConfig_FingerModuleFeature& feature =
        configure.support_cos_configures.at(0).finger_module_feature;
    EXPECT_EQ(feature.inited, 1);
    EXPECT_EQ(feature.finger_mode, trftools::FINGER_MODE_MOH);
    EXPECT_EQ(feature.support_set_enroll_id, 0);
    EXPECT_EQ(feature.support_data_record, 1);
    EXPECT_EQ(feature.img_width, 80u);
    EXPECT_EQ(feature.img_height, 64u);
    // The list keeps the plain numbers 3 and 5 in file order, cast to the enum type.
    EXPECT_EQ(feature.support_pids,
              (std::vector<_COSAPI_PID>{static_cast<_COSAPI_PID>(3), static_cast<_COSAPI_PID>(5)}));
    // The default is 1, as the entry without this object shows, so 0 can only come from the file.
    EXPECT_EQ(feature.crypt_communicate, 0);
    EXPECT_EQ(configure.cosapi_library_configure.inited, 1);
    EXPECT_EQ(configure.cosapi_library_configure.enable_log, 1);

    // Sections the file leaves out keep their first values.
    EXPECT_EQ(configure.tool_configure_update_cos.inited, 0);
    EXPECT_EQ(configure.tool_configure_get_image_ex.db_name, "TR");
    // An id left out of the file reads as the largest 64-bit value, not as 0.
    EXPECT_EQ(configure.tool_configure_out_fp.auto_test_id, UINT64_MAX);
    EXPECT_EQ(configure.tool_configure_out_fp.inited, 0);
}

TEST_F(TestConfigureLoad, ToolSections) {
    TestConfigure configure;
    ASSERT_EQ(load(R"({"support_cos_configures": [], )" + kLibrary + R"(,
        "tool_configure_update_cos": {"origin_cos_types": [172, 173], "dest_cos_types": [185],
          "cos_path": "fpcos/x.bin", "start_check": 1, "start_devinfo": 0, "end_check": 1,
          "end_devinfo": 1, "easy_text": 0, "remove_all_records": 1, "loop": 3},
        "tool_configure_get_image_ex": {"db_name": "DB", "default_enroll_count": 10,
          "default_verify_0_count": 1, "default_verify_45_count": 2, "default_verify_90_count": 3,
          "get_image_type": "with_ms", "with_ms": 1},
        "tool_configure_out_fp": {"custom_enroll_start": 1, "enroll_start_id": 4,
          "auto_test_id": 6}})",
                   &configure),
              cosret::OK);
    const auto& update = configure.tool_configure_update_cos;
    EXPECT_EQ(update.inited, 1);
    // Numbers map directly to enum values: 172 gives USB_MOC_TR560 and 173 gives USB_MOH_TR560.
    EXPECT_EQ(update.origin_cos_types,
              (std::vector<_COSAPI_COSTYPE>{USB_MOC_TR560, USB_MOH_TR560}));
    EXPECT_EQ(update.cos_path, "fpcos/x.bin");
    EXPECT_EQ(update.remove_all_records, 1);
    // Unlike is_loader, this number is kept as given and not reduced to 1.
    EXPECT_EQ(update.loop, 3);
    // The version key is optional. The flag separates a file without it from one that supplies an
    // empty text.
    EXPECT_EQ(update.has_dest_fw_version, 0);
    EXPECT_EQ(update.dest_fw_version, "");

    const auto& image = configure.tool_configure_get_image_ex;
    EXPECT_EQ(image.inited, 1);
    EXPECT_EQ(image.db_name, "DB");
    EXPECT_EQ(image.default_verify_90_count, 3u);
    // The text "with_ms" gives the default type without failing the section. The with_ms field
    // checked next comes from its own numeric key.
    EXPECT_EQ(image.get_image_type, trftools::GET_IMAGE_TYPE_DEFAULT);
    EXPECT_EQ(image.with_ms, 1);

    const auto& output = configure.tool_configure_out_fp;
    EXPECT_EQ(output.inited, 1);
    EXPECT_EQ(output.enroll_start_id, 4u);
    EXPECT_EQ(output.auto_test_id, 6u);
    // Without its key the timeout is 0 and the section still counts as read.
    EXPECT_EQ(output.enroll_verify_timeout, 0u);
}

TEST(TestConfigureSections, TextChoicesAndOptionalKeys) {
    trftools::TestConfig_FingerModuleFeature feature;
    EXPECT_EQ(TestConfigure::parseJson(R"({"finger_mode": "MOC"})", &feature),
              cosret::IN_DATA_INVALID);
    // Here an unmatched spelling fails the section and leaves the mode unknown, while an unmatched
    // get_image_type does not fail.
    EXPECT_EQ(feature.finger_mode, trftools::FINGER_MODE_UNKNOWN);
    EXPECT_EQ(feature.inited, 0);

    trftools::TestConfig_ToolConfigure_GetImageEx image;
    EXPECT_EQ(TestConfigure::parseJson(R"({"db_name": "X", "default_enroll_count": 2,
        "default_verify_0_count": 1, "default_verify_45_count": 1, "default_verify_90_count": 1,
        "get_image_type": "simple", "with_ms": 0})",
                                       &image),
              cosret::OK);
    EXPECT_EQ(image.get_image_type, trftools::GET_IMAGE_TYPE_SIMPLE);

    trftools::TestConfig_ToolConfigure_UpdateCOS update;
    // The required keys are held without braces so that the optional version can be appended to
    // them.
    const std::string keys = R"("origin_cos_types": [], "dest_cos_types": [], "cos_path": "p",
        "start_check": 0, "start_devinfo": 0, "end_check": 0, "end_devinfo": 0, "easy_text": 0,
        "remove_all_records": 0, "loop": 0)";
    EXPECT_EQ(
        TestConfigure::parseJson(("{" + keys + R"(, "dest_fw_version": "V3"})").c_str(), &update),
        cosret::OK);
    EXPECT_EQ(update.has_dest_fw_version, 1);
    EXPECT_EQ(update.dest_fw_version, "V3");
    trftools::TestConfig_ToolConfigure_UpdateCOS badList;
    EXPECT_EQ(TestConfigure::parseJson(R"({"origin_cos_types": [1, "2"]})", &badList),
              cosret::IN_DATA_INVALID);
    // parseJson reports a null text as invalid data, where loadConfig calls a null path a bad
    // argument. A valid JSON array is refused too, since a section must be an object.
    EXPECT_EQ(TestConfigure::parseJson(nullptr, &badList), cosret::IN_DATA_INVALID);
    EXPECT_EQ(TestConfigure::parseJson("[1]", &badList), cosret::IN_DATA_INVALID);
}

TEST(TestConfigureCache, AFailedPathStaysFailed) {
    TempDir dir;
    const std::string path = dir.file("late.json");
    const TestConfigure* configure = nullptr;
    // The file does not exist yet. Through the cache this is invalid data, not the argument error
    // that loadConfig returns.
    EXPECT_EQ(TestConfigure::getInstance(path.c_str(), &configure), cosret::IN_DATA_INVALID);
    const std::string text = R"({"support_cos_configures": [], )" + kLibrary + "}";
    toolstest::putFile(path, std::vector<uint8_t>(text.begin(), text.end()));
    // The file is now valid, but the first result for this path is remembered and the file is not
    // tried again. The out pointer stays null.
    EXPECT_EQ(TestConfigure::getInstance(path.c_str(), &configure), cosret::IN_DATA_INVALID);
    EXPECT_EQ(configure, nullptr);

    const std::string good = dir.file("good.json");
    toolstest::putFile(good, std::vector<uint8_t>(text.begin(), text.end()));
    const TestConfigure* first = nullptr;
    ASSERT_EQ(TestConfigure::getInstance(good.c_str(), &first), cosret::OK);
    // The new content could not be parsed, so the second success below shows that the file is not
    // read again.
    toolstest::putFile(good, {'x'});
    const TestConfigure* second = nullptr;
    ASSERT_EQ(TestConfigure::getInstance(good.c_str(), &second), cosret::OK);
    // Callers of one path share a single object. The earlier failure on late.json does not affect
    // it, because results are kept per path.
    EXPECT_EQ(first, second);
}

}  // namespace
