#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/tools/ToolsTestSupport.h"
#include "tools/common/TestFPModuleUpdate.h"

namespace {

using namespace trftools;
using toolstest::TempDir;

class StageFile : public ::testing::Test {
  protected:
    void SetUp() override {
        directory = dir.path() + "/";
        std::filesystem::create_directory(dir.file("fpcos"));
    }
    std::string stagePath() const { return dir.file("fpcos/download_stage"); }

    TempDir dir;
    std::string directory;
};

TEST_F(StageFile, AFirstRunWritesTheDefaultRecord) {
    _updateContext record{};
    record.stage = 7;
    ASSERT_EQ(test_g742_get_stage(&record, directory.c_str()), cosret::OK);
    EXPECT_EQ(record.stage, STAGE_CLEAR_FIRMWARE);
    EXPECT_EQ(record.flag, 1);
    EXPECT_STREQ(record.path, "/dev/ttyAMA1");

    std::vector<uint8_t> expected(264, 0);
    expected[4] = 1;
    std::memcpy(expected.data() + 5, "/dev/ttyAMA1", 12);
    EXPECT_EQ(toolstest::fileBytes(stagePath()), expected);
}

TEST_F(StageFile, StagesAdvanceAndComeBackFromTheFile) {
    _updateContext record{};
    ASSERT_EQ(test_g742_get_stage(&record, directory.c_str()), cosret::OK);
    for (uint32_t stage : {STAGE_DOWNLOAD_FIRMWARE, STAGE_RESET_FIRMWARE, STAGE_CLEAR_FIRMWARE}) {
        record.stage = stage;
        ASSERT_EQ(test_g742_set_stage(&record, directory.c_str()), cosret::OK);
        const std::vector<uint8_t> bytes = toolstest::fileBytes(stagePath());
        ASSERT_EQ(bytes.size(), 264u);
        EXPECT_EQ(bytes[0], stage);
        EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);
        _updateContext read{};
        ASSERT_EQ(test_g742_get_stage(&read, directory.c_str()), cosret::OK);
        EXPECT_EQ(read.stage, stage);
        EXPECT_STREQ(read.path, "/dev/ttyAMA1");
    }
}

TEST_F(StageFile, ARecordOfAnotherSizeIsLeftAlone) {
    toolstest::putFile(stagePath(), {2, 0, 0, 0, 1});
    _updateContext record{};
    EXPECT_EQ(test_g742_get_stage(&record, directory.c_str()), cosret::IN_DATA_INVALID);
    EXPECT_EQ(toolstest::fileBytes(stagePath()).size(), 5u);
}

TEST_F(StageFile, APathWithoutItsTerminatorIsCut) {
    std::vector<uint8_t> bytes(264, 'x');
    bytes[0] = 1;
    bytes[1] = bytes[2] = bytes[3] = 0;
    toolstest::putFile(stagePath(), bytes);
    _updateContext record{};
    ASSERT_EQ(test_g742_get_stage(&record, directory.c_str()), cosret::OK);
    EXPECT_EQ(record.stage, STAGE_DOWNLOAD_FIRMWARE);
    EXPECT_EQ(std::strlen(record.path), 258u);
}

TEST_F(StageFile, BadArgumentsAndLongDirectories) {
    _updateContext record{};
    EXPECT_EQ(test_g742_get_stage(nullptr, directory.c_str()), cosret::ARGUMENTBAD);
    EXPECT_EQ(test_g742_set_stage(nullptr, directory.c_str()), cosret::ARGUMENTBAD);
    const std::string longDirectory = "/" + std::string(240, 'd') + "/";
    EXPECT_EQ(test_g742_get_stage(&record, longDirectory.c_str()), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(test_key_update_cos(1, longDirectory.c_str()), cosret::BUFFER_TOO_SMALL);
}

TEST(StageNames, EachStageAndTheRest) {
    EXPECT_STREQ(getStageString(0), "clear firmware");
    EXPECT_STREQ(getStageString(1), "download firmware");
    EXPECT_STREQ(getStageString(2), "reset firmware");
    EXPECT_STREQ(getStageString(3), "unknown stage");
}

TEST(UpdateProgress, LinesRewriteThemselvesAndEndAtTheHundredth) {
    const std::string out = toolstest::printed([] {
        for (unsigned long progress : {0ul, 50ul, 100ul}) {
            test_key_update_callback(nullptr, progress);
        }
        test_key_download_cos_callback(nullptr, 7);
        test_key_download_cos_callback(nullptr, 100);
    });
    EXPECT_EQ(out,
              "\rupdate progress: 0%\rupdate progress: 50%\rupdate progress: 100%\n"
              "\rdownload progress: 7%\rdownload progress: 100%\n");
}

TEST(UpdateThroughLoaderKinds, FilesAndKindsAreCheckedFirst) {
    TempDir dir;
    const std::string directory = dir.path() + "/";
    EXPECT_EQ(test_key_update_cos(1, directory.c_str()), cosret::ARGUMENTBAD);
    EXPECT_EQ(test_key_download_cos(12, directory.c_str()), cosret::ARGUMENTBAD);
    std::filesystem::create_directory(dir.file("fpcos"));
    toolstest::putFile(dir.file("fpcos/FPCOS_Update.bin"), {1, 2, 3});
    toolstest::putFile(dir.file("fpcos/FPCOS_Combine.bin"), {1, 2, 3});
    EXPECT_EQ(test_key_update_cos(2, directory.c_str()), cosret::NOT_SUPPORTED);
    EXPECT_EQ(test_key_download_cos(1, directory.c_str()), cosret::NOT_SUPPORTED);
    // No loader of those kinds can be attached in these builds.
    EXPECT_EQ(test_key_update_cos(11, directory.c_str()), cosret::ENUM_FAIL);
}

}  // namespace
