/*
 * Writes small JSON configurations and opens an emulated USB module through them, checking which
 * modules a configuration admits. The fixture builds the JSON text, and the tests wrap the
 * interactive helpers in a transcript so their prompts stay out of the test output. Covered are
 * the product id list, the order in which candidates are offered, and the failures when nothing
 * matches. A module must be plugged before its product id can be asked for.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/tools/ToolsTestSupport.h"
#include "tools/common/TestConfigure.h"
#include "tools/common/TestUtil.h"

namespace {

using namespace trftools;
using toolstest::transcript;

// Emulated modules opened by what a test configuration admits.
class ConfiguredOpen : public cosapitest::BusTest {
  protected:
    std::string configWith(const std::string& entries) {
        // The counter gives each configuration its own file, so a test can write several without
        // overwriting one.
        const std::string path = dir.file("c" + std::to_string(files++) + ".json");
        const std::string text = R"({"support_cos_configures": [)" + entries +
                                 R"(], "cosapi_library_configure": {"enable_log": 0}})";
        toolstest::putFile(path, std::vector<uint8_t>(text.begin(), text.end()));
        return path;
    }

    // The ids go into the JSON array as they are, so several would be passed separated by commas.
    static std::string entryWithPids(const std::string& pids) {
        return R"({"cos_type": 173, "loader_type": 185, "hw_type": "usb",
            "finger_module_feature": {"finger_mode": "moh", "support_set_enroll_id": 1,
            "support_data_record": 0, "support_verify_seperate_records": 1,
            "support_verify_mos_extract_feature": 0, "support_return_enroll_result": 1,
            "support_set_enroll_count": 0, "img_width": 80, "img_height": 64,
            "support_pids": [)" +
               pids + R"(], "crypt_communicate": 1}})";
    }

    // Reads the id from the plugged module itself, so the tests do not depend on a fixed number.
    // The connection is closed before returning, leaving the module free for the open under test.
    // Should the query fail, the expectation marks the test failed and the zeroed info yields 0.
    uint32_t productId() {
        void* handle = nullptr;
        const _COSAPI_COSTYPE types[] = {USB_MOH_TR560};
        // A single candidate is taken without a question, so no input is needed.
        transcript("", [&] { openDeviceEx(&handle, types, 1, false); });
        _COSAPI_DevInfo info{};
        EXPECT_EQ(COSAPI_GetDeviceInfo(handle, nullptr, devinfo::PRODUCT_ID, &info), cosret::OK);
        COSAPI_DisConnect(handle, nullptr);
        return info.dwProductID;
    }

    toolstest::TempDir dir;
    int files = 0;
};

TEST_F(ConfiguredOpen, AListedProductOpensWithAChannelKey) {
    plug(emu::kCommon80Module);
    const std::string path = configWith(entryWithPids(std::to_string(productId())));
    void* handle = nullptr;
    const TestConfig_COSConfigure* entry = nullptr;
    // Starts as a failure value, so a call that never assigns it cannot pass for success.
    COSAPI_RET ret = 1;
    const std::string out =
        transcript("", [&] { ret = openDeviceEx2(path.c_str(), &handle, &entry); });
    ASSERT_EQ(ret, cosret::OK) << out;
    EXPECT_NE(out.find("type: USB_MOH_TR560"), std::string::npos) << out;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->cos_type, USB_MOH_TR560);
    // The channel key is in place: an ordinary command goes through.
    unsigned long count = 0;
    EXPECT_EQ(COSAPI_GetFPList(handle, nullptr, nullptr, &count), cosret::OK);
    COSAPI_DisConnect(handle, nullptr);
}

TEST_F(ConfiguredOpen, AnUnlistedProductIsRefusedAndReleased) {
    plug(emu::kCommon80Module);
    // One above the real id gives a list that does not contain the plugged product.
    const std::string path = configWith(entryWithPids(std::to_string(productId() + 1)));
    void* handle = nullptr;
    COSAPI_RET ret = 1;
    transcript("", [&] { ret = openDeviceEx2(path.c_str(), &handle, nullptr); });
    EXPECT_EQ(ret, cosret::NOT_SUPPORTED);
    EXPECT_EQ(handle, nullptr);
    // The refused connection was closed: the module opens again.
    const std::string open =
        configWith(R"({"cos_type": 173, "loader_type": 185, "hw_type": "usb"})");
    // This entry carries no support_pids list, so the product refused above is admitted.
    transcript("", [&] { ret = openDeviceEx2(open.c_str(), &handle, nullptr); });
    ASSERT_EQ(ret, cosret::OK);
    COSAPI_DisConnect(handle, nullptr);
}

// Type 173 is listed before 172, so answer 1 selects 172. Without a configuration, enumDeviceEx
// offers this module's two types the other way round, which is why the positions in the output are
// compared.
TEST_F(ConfiguredOpen, CandidatesFollowTheConfigurationsOrder) {
    plug(emu::kCommon80Module);
    TestConfigure configure;
    const std::string path = configWith(R"({"cos_type": 173, "loader_type": 185, "hw_type": "usb"},
        {"cos_type": 172, "loader_type": 185, "hw_type": "usb"})");
    ASSERT_EQ(TestConfigure::loadConfig(path.c_str(), &configure), cosret::OK);
    _COSAPI_ENUM_ELEMENT element{};
    const TestConfig_COSConfigure* entry = nullptr;
    const std::string out = transcript(
        "1\n", [&] { EXPECT_EQ(enumDeviceEx2(&element, configure, &entry), cosret::OK); });
    EXPECT_NE(out.find("Device[0]: name: "), std::string::npos);
    EXPECT_LT(out.find("USB_MOH_TR560"), out.find("USB_MOC_TR560")) << out;
    EXPECT_EQ(element.nCOSType, USB_MOC_TR560);
    ASSERT_NE(entry, nullptr);
    // The result points into the configuration's own vector, so it is valid only while that object
    // lives and the vector is not reallocated.
    EXPECT_EQ(entry, &configure.support_cos_configures[1]);
}

TEST_F(ConfiguredOpen, NothingToChooseIsAnEnumerationFailure) {
    plug(emu::kCommon80Module);
    TestConfigure empty;
    _COSAPI_ENUM_ELEMENT element{};
    // A module is plugged, but an empty configuration admits none.
    EXPECT_EQ(enumDeviceEx2(&element, empty, nullptr), cosret::ENUM_FAIL);
    const std::string serial = configWith(R"({"cos_type": 173, "loader_type": 185,
        "hw_type": "uart", "uart_paths": ["/dev/ttyS9"], "uart_baudrate": 9600, "uart_stop_bit": 0})");
    void* handle = nullptr;
    // The entry names the plugged module's type but asks for a serial line, so the USB module does
    // not count as a candidate.
    EXPECT_EQ(openDeviceEx2(serial.c_str(), &handle, nullptr), cosret::ENUM_FAIL);
    // An unreadable configuration is told apart from a null path, which is an argument error.
    EXPECT_EQ(openDeviceEx2(dir.file("missing.json").c_str(), &handle, nullptr),
              cosret::IN_DATA_INVALID);
    EXPECT_EQ(openDeviceEx2(nullptr, &handle, nullptr), cosret::ARGUMENTBAD);
}

}  // namespace
