/*
 * Checks the firmware update tools: the stage record that lets a replacement resume, the steps and
 * menus driven by it, and the text they print. The record is a 264-byte file,
 * fpcos/download_stage, with the stage in four bytes, a flag in one and a device path in the
 * remaining 259. StageFile reads and writes it directly, while StageSteps feeds scripted input to
 * the interactive flows, then inspects their output and the file. StageSteps has no module
 * attached, so it covers failures and menu handling; ClearFirmware plugs in an emulated one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/tools/ToolsTestSupport.h"
#include "tools/common/TestFPModuleUpdate.h"

namespace {

using namespace trftools;
using toolstest::TempDir;

class StageFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tools append their relative file names directly to this text, so it has to end in a
        // slash.
        directory = dir.path() + "/";
        std::filesystem::create_directory(dir.file("fpcos"));
    }
    std::string stagePath() const { return dir.file("fpcos/download_stage"); }

    TempDir dir;
    std::string directory;
};

TEST_F(StageFile, AFirstRunWritesTheDefaultRecord) {
    _updateContext record{};
    // A stage other than the default shows that the call overwrites what the caller passed in.
    record.stage = 7;
    ASSERT_EQ(test_g742_get_stage(&record, directory.c_str()), cosret::OK);
    EXPECT_EQ(record.stage, STAGE_CLEAR_FIRMWARE);
    EXPECT_EQ(record.flag, 1);
    EXPECT_STREQ(record.path, "/dev/ttyAMA1");

    // Stage 0 fills bytes 0 to 3, the flag is byte 4, and the 12 characters of the path start at
    // byte 5. The rest must be zero, so no stray memory reaches the file.
    std::vector<uint8_t> expected(264, 0);
    expected[4] = 1;
    std::memcpy(expected.data() + 5, "/dev/ttyAMA1", 12);
    EXPECT_EQ(toolstest::fileBytes(stagePath()), expected);
}

TEST_F(StageFile, StagesAdvanceAndComeBackFromTheFile) {
    _updateContext record{};
    ASSERT_EQ(test_g742_get_stage(&record, directory.c_str()), cosret::OK);
    // The stages run in working order and end at clearing, where the next replacement starts.
    for (uint32_t stage : {STAGE_DOWNLOAD_FIRMWARE, STAGE_RESET_FIRMWARE, STAGE_CLEAR_FIRMWARE}) {
        record.stage = stage;
        ASSERT_EQ(test_g742_set_stage(&record, directory.c_str()), cosret::OK);
        const std::vector<uint8_t> bytes = toolstest::fileBytes(stagePath());
        ASSERT_EQ(bytes.size(), 264u);
        EXPECT_EQ(bytes[0], stage);
        // With the stage in byte 0 and zeros in the next three, the number is stored low byte
        // first.
        EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);
        // An empty record is used for reading, so the stage and path compared below must come from
        // the file.
        _updateContext read{};
        ASSERT_EQ(test_g742_get_stage(&read, directory.c_str()), cosret::OK);
        EXPECT_EQ(read.stage, stage);
        EXPECT_STREQ(read.path, "/dev/ttyAMA1");
    }
}

TEST_F(StageFile, ARecordOfAnotherSizeIsLeftAlone) {
    // Only an absent file is replaced by the default record. One of five bytes is refused and
    // stays as it is, so an unexpected file is not overwritten.
    toolstest::putFile(stagePath(), {2, 0, 0, 0, 1});
    _updateContext record{};
    EXPECT_EQ(test_g742_get_stage(&record, directory.c_str()), cosret::IN_DATA_INVALID);
    EXPECT_EQ(toolstest::fileBytes(stagePath()).size(), 5u);
}

TEST_F(StageFile, APathWithoutItsTerminatorIsCut) {
    // The path field is 264 - 5 = 259 bytes, all 'x' here. Its last byte has to become the
    // terminator, which leaves 258 characters.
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
    // The directory has 242 characters, and "fpcos/download_stage" adds 20, making 262 before the
    // terminator. It need not exist, because the length is refused before a file is opened.
    const std::string longDirectory = "/" + std::string(240, 'd') + "/";
    EXPECT_EQ(test_g742_get_stage(&record, longDirectory.c_str()), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(test_key_update_cos(FPMODULE_USB, longDirectory.c_str()), cosret::BUFFER_TOO_SMALL);
}

TEST(StageNames, EachStageAndTheRest) {
    EXPECT_STREQ(getStageString(0), "clear firmware");
    EXPECT_STREQ(getStageString(1), "download firmware");
    EXPECT_STREQ(getStageString(2), "reset firmware");
    // 3 is the first number past the known stages and gets the fallback text instead of a null
    // pointer.
    EXPECT_STREQ(getStageString(3), "unknown stage");
}

TEST(UpdateProgress, LinesRewriteThemselvesAndEndAtTheHundredth) {
    // Each message starts with a carriage return, so a terminal draws it over the previous one.
    // Only 100 adds the line end; 50 and 7 leave the line open.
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
    EXPECT_EQ(test_key_update_cos(FPMODULE_USB, directory.c_str()), cosret::ARGUMENTBAD);
    EXPECT_EQ(test_key_download_cos(FPMODULE_DOWNLOAD, directory.c_str()), cosret::ARGUMENTBAD);
    std::filesystem::create_directory(dir.file("fpcos"));
    // Three bytes are enough here, since the calls below end before the firmware content matters.
    toolstest::putFile(dir.file("fpcos/FPCOS_Update.bin"), {1, 2, 3});
    toolstest::putFile(dir.file("fpcos/FPCOS_Combine.bin"), {1, 2, 3});
    // With the files in place the module kind decides. Updating refuses the serial kind and
    // downloading refuses the USB kind, while the WBF loader kind below is accepted and fails only
    // when devices are listed.
    EXPECT_EQ(test_key_update_cos(FPMODULE_SERIAL, directory.c_str()), cosret::NOT_SUPPORTED);
    EXPECT_EQ(test_key_download_cos(FPMODULE_USB, directory.c_str()), cosret::NOT_SUPPORTED);
    // No loader of those kinds can be attached in these builds.
    EXPECT_EQ(test_key_update_cos(FPMODULE_WBF_LOADER, directory.c_str()), cosret::ENUM_FAIL);
}

}  // namespace

namespace {

TEST(SerialNumberFile, MissingOrTooLongIsRefusedBeforeOpening) {
    TempDir dir;
    const std::string directory = dir.path() + "/";
    COSAPI_RET ret = 0;
    // The status is passed out through a captured variable because printed returns the text.
    EXPECT_EQ(toolstest::printed([&] { ret = test_key_write_sn(FPMODULE_USB, directory.c_str()); }),
              "NO Serial Number file, error\n");
    EXPECT_EQ(ret, cosret::FILE_NOT_FOUND);
    std::filesystem::create_directory(dir.file("fpcos"));
    // The file now exists but its 33 bytes are too many. No module is attached, so the refusal
    // cannot come from a device.
    toolstest::putFile(dir.file("fpcos/sn"), std::vector<uint8_t>(33, 1));
    EXPECT_EQ(test_key_write_sn(FPMODULE_USB, directory.c_str()), cosret::BUFFER_TOO_SMALL);
}

// A cleared module's serial number is kept for the write-back.
class ClearFirmware : public cosapitest::BusTest {};

TEST_F(ClearFirmware, TheSerialNumberIsSavedFirst) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    TempDir dir;
    std::filesystem::create_directory(dir.file("fpcos"));
    const std::string directory = dir.path() + "/";
    // This global outlives a call, so it is reset before and after the run to keep tests
    // independent of their order.
    g_fpTestCtx = -1;
    COSAPI_RET ret = 1;
    const std::string out = toolstest::transcript(
        "1\n", [&] { ret = test_key_clear_cos(FPMODULE_USB, directory.c_str()); });
    g_fpTestCtx = -1;
    ASSERT_EQ(ret, cosret::OK) << out;
    const auto serial = module.identity().serialNumber;
    // Only the first 16 bytes of the serial number are saved, in the same fpcos/sn file that
    // test_key_write_sn reads.
    EXPECT_EQ(toolstest::fileBytes(dir.file("fpcos/sn")),
              std::vector<uint8_t>(serial.begin(), serial.begin() + 16));
    EXPECT_NE(out.find("!! PLEASE RESTART OPERATING SYSTEM !!\n"), std::string::npos) << out;
}

}  // namespace

namespace {

// The stage-driven replacement with no G742 module attached: every step fails.
class StageSteps : public cosapitest::BusTest {
  protected:
    void SetUp() override {
        // The override hides the base version, so the emulated bus has to be set up explicitly.
        BusTest::SetUp();
        std::filesystem::create_directory(dir.file("fpcos"));
        const std::string directory = dir.path() + "/";
        // appDir is a fixed array. The strict comparison leaves room for the terminator, which the
        // copy below includes through size() + 1.
        ASSERT_LT(directory.size(), sizeof(context.appDir));
        std::memcpy(context.appDir, directory.c_str(), directory.size() + 1);
    }
    // Writes through the tool's own function, so the file has the size that reading demands. Flag
    // and path stay zero.
    void writeStage(uint32_t stage) {
        _updateContext record{};
        record.stage = stage;
        ASSERT_EQ(test_g742_set_stage(&record, context.appDir), cosret::OK);
    }
    uint32_t stageOnFile() {
        const std::vector<uint8_t> bytes = toolstest::fileBytes(dir.file("fpcos/download_stage"));
        // 0xFF stands for an absent or wrongly sized file and matches no stage used here. The
        // lowest byte is enough, as the stages in these tests go no higher than 9.
        return bytes.size() == 264 ? bytes[0] : 0xFF;
    }
    COSAPI_RET run(const std::string& input, std::string* out) {
        COSAPI_RET ret = 1;
        *out = toolstest::transcript(input, [&] { ret = test_g742_fp_module_download(&context); });
        return ret;
    }

    TempDir dir;
    _testContext context{};
};

TEST_F(StageSteps, AFailedStepLeavesTheStage) {
    writeStage(STAGE_RESET_FIRMWARE);
    std::string out;
    // "x" is neither yes nor no, so the question takes another line, and a lowercase "y" is
    // accepted.
    EXPECT_EQ(run("x\ny\n", &out), cosret::FILE_NOT_FOUND);
    EXPECT_NE(out.find("About to do stage: reset firmware (Y/N)?"), std::string::npos) << out;
    EXPECT_NE(out.find("reset firmware return "), std::string::npos) << out;
    // Without this line the stage was not rewritten, so a later run offers the same step again.
    EXPECT_EQ(out.find("update stage return"), std::string::npos);
    EXPECT_EQ(stageOnFile(), STAGE_RESET_FIRMWARE);
}

TEST_F(StageSteps, TheMenuMovesTheStageOnWhateverTheStepReturned) {
    std::string out;
    // Declining opens the menu, where 2 runs the clearing step. The menu then asks again and finds
    // no more input, which gives kInputEnded.
    EXPECT_EQ(run("N\n2\n", &out), kInputEnded);
    EXPECT_NE(out.find("About to do stage: clear firmware (Y/N)?"), std::string::npos) << out;
    EXPECT_NE(out.find("clear firmware return "), std::string::npos) << out;
    EXPECT_NE(out.find("update stage return 0\n"), std::string::npos) << out;
    // The step failed without a module, yet a step chosen from the menu advances the stage. This
    // differs from the confirmed path in the test above.
    EXPECT_EQ(stageOnFile(), STAGE_DOWNLOAD_FIRMWARE);

    // 4 chooses the reset and 0 leaves the menu, so this run ends with OK.
    EXPECT_EQ(run("n\n4\n0\n", &out), cosret::OK);
    // After a reset the next replacement begins with clearing again.
    EXPECT_EQ(stageOnFile(), STAGE_CLEAR_FIRMWARE);
}

TEST_F(StageSteps, AnUnknownStageIsReported) {
    writeStage(9);
    std::string out;
    // The unknown stage is reported only as text; the status is still OK and the 9 stays on file.
    EXPECT_EQ(run("Y\n", &out), cosret::OK);
    EXPECT_NE(out.find("unknown stage, error\n"), std::string::npos) << out;
    EXPECT_EQ(stageOnFile(), 9u);
}

}  // namespace

namespace {

TEST_F(StageSteps, UpdateMenusAndLoopWithoutAModule) {
    COSAPI_RET ret = 1;
    std::string out =
        toolstest::transcript("1\n2\n0\n", [&] { ret = test_g517_fp_module_update(&context); });
    EXPECT_EQ(ret, cosret::OK);
    EXPECT_NE(out.find("get device info return "), std::string::npos) << out;
    EXPECT_NE(out.find("to loader return "), std::string::npos) << out;

    // One empty line lets the loop finish a single failed pass, and the next read finds the input
    // at its end.
    out = toolstest::transcript("\n", [&] { ret = test_g742_fp_module_update_loop(&context); });
    EXPECT_EQ(ret, kInputEnded);
    EXPECT_NE(out.find("update firmware return "), std::string::npos) << out;
    EXPECT_NE(out.find("================ Update Failed ================\n"), std::string::npos);
    // The second device query belongs after a successful update, so its text must not appear.
    EXPECT_EQ(out.find("get device info2"), std::string::npos);

    // 5 is not on this menu, so it asks again and 0 leaves it.
    out = toolstest::transcript("5\n0\n", [&] { ret = test_g742_fp_get_image(&context); });
    EXPECT_EQ(ret, cosret::OK);
    EXPECT_NE(out.find("Input invalid, please input again"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(StageSteps, AnUpdateWithoutTheModuleFailsAfterLookingTwice) {
    COSAPI_RET ret = 0;
    const std::string out =
        toolstest::transcript("", [&] { ret = test_g742_fp_module_update(&context); });
    EXPECT_NE(ret, cosret::OK);
    // No record was written beforehand, and an absent one would read as 0xFF. The update therefore
    // created the record itself, and it still stands at clearing.
    EXPECT_EQ(stageOnFile(), STAGE_CLEAR_FIRMWARE);
    EXPECT_EQ(out.find("read firmware success"), std::string::npos);
    EXPECT_NE(out.find("get device info failed\n"), std::string::npos) << out;
    EXPECT_NE(out.find("================ Update Failed ================\n"), std::string::npos)
        << out;
}

}  // namespace
