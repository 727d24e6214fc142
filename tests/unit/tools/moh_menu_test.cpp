/*
 * Runs the interactive MOH procedures against an emulated USB module and checks what they return,
 * print, store and send. A fixture test usually plugs a module into the emulated bus, then calls a
 * procedure inside transcript(), which feeds it the typed answers and hands back its output. After
 * that it looks at the status, at the module's command counters and at files next to the program.
 * Tests that need a refusal or a damaged reply replace the module's handler for one command before
 * the procedure runs. The last test needs no module and reads the type table alone.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "COSAPI/management/WBFFirmwareImageLayout.h"
#include "emulator/module/FingerprintFamily.h"
#include "emulator/module/FirmwareLogFamily.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/deviceio/UsbTestSupport.h"
#include "tests/unit/tools/ToolsTestSupport.h"
#include "tools/common/Bmp.h"
#include "tools/common/TestMOHModule.h"
#include "tools/common/TestUtil.h"

namespace {

using namespace trftools;
using toolstest::occurrences;
using toolstest::transcript;
namespace fs = std::filesystem;

// The table and its length travel together into the procedures; the position typed at the prompt
// is an index into what the plugged module matches.
const _COSAPI_COSTYPE* const kTypes = moh_menu::g_supported_cos_types;
const size_t kTypeCount = moh_menu::g_supported_cos_type_count;

// The emulated module is offered under each COS type it answers to; the host-matching
// one is the second.
const std::string kPick = "1\n";

// Used by answerSerialReads to find out what a bare open costs in commands. It has to run inside
// transcript(), because opening asks which type to use.
void moh_open_and_close() {
    void* handle = nullptr;
    if (openDeviceEx(&handle, kTypes, kTypeCount, true) == cosret::OK) {
        COSAPI_DisConnect(handle, nullptr);
    }
}

// The procedures write beside the program; each test removes what it made there.
// The test runner starts tests as processes of one program side by side, and they
// share those paths, so a test holds the directory's lock until it has cleaned up.
class MohMenu : public cosapitest::BusTest {
  protected:
    // The order matters: the lock file's path is built from appDir, so the directory must be known
    // before the lock is taken. A failed ASSERT here makes the test framework skip the test body
    // but still call TearDown.
    void SetUp() override {
        BusTest::SetUp();
        char buffer[kPathSize] = {};
        ASSERT_EQ(test_util_set_app_dir(buffer, sizeof(buffer)), cosret::OK);
        appDir = buffer;
        // O_CREAT lets whichever process comes first make the file, and later ones reuse it.
        // O_CLOEXEC keeps the descriptor, and the lock tied to it, out of programs started by
        // exec.
        lock_ = open((appDir + ".moh_menu_test.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock_, 0);
        // Waits here while another process holds the lock.
        ASSERT_EQ(flock(lock_, LOCK_EX), 0);
    }
    // The files are removed before the lock is released, so the next holder does not find this
    // test's leftovers. The error code overload keeps remove_all from throwing, and a registered
    // path that was never created is no error.
    void TearDown() override {
        std::error_code ignored;
        for (const std::string& made : made_) {
            fs::remove_all(made, ignored);
        }
        // lock_ is still -1 when SetUp stopped early or open failed. Closing the descriptor is
        // what releases the lock.
        if (lock_ >= 0) {
            close(lock_);
        }
        BusTest::TearDown();
    }
    // Returns the full path of a name in the program's directory and registers it for removal.
    // Call it before the procedure writes, so that the file is removed even if an ASSERT ends the
    // test early. appDir already ends in a slash, so the parts are simply joined.
    std::string besideProgram(const std::string& name) {
        made_.push_back(appDir + name);
        return appDir + name;
    }

    std::string appDir;

  private:
    // Paths that TearDown removes recursively, so a directory registered here takes its contents
    // with it.
    std::vector<std::string> made_;
    int lock_ = -1;
};

TEST_F(MohMenu, TheFirmwareLogIsExportedBlockByBlock) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    const std::string log = besideProgram("firmware_log.txt");
    // OK is 0, so starting from 1 keeps a procedure that never set the status from passing as a
    // success. Tests that expect a failure start from 0 for the same reason.
    COSAPI_RET ret = 1;
    const std::string out =
        transcript(kPick, [&] { ret = test_moh_export_firmware_log(kTypes, kTypeCount); });
    ASSERT_EQ(ret, cosret::OK) << out;
    // The 65536-byte log is read in blocks of 1024 bytes, which makes 64 commands. The last block
    // starts at 63 * 1024 = 64512.
    EXPECT_EQ(module.commandCount(0xA4), 64u);
    // The last block is asked for at FC 00.
    EXPECT_EQ(module.commands().execute("firmware-log"),
              "ok size 65536 reads 64 last-offset 64512");
    EXPECT_NE(out.find("progress: 0 / 64\n"), std::string::npos);
    // Progress counts from 0, so 63 / 64 belongs to the last block.
    EXPECT_NE(out.find("progress: 63 / 64\n"), std::string::npos);
    const std::vector<uint8_t> bytes = toolstest::fileBytes(log);
    ASSERT_EQ(bytes.size(), emu::kFirmwareLogRoom);
    // ASSERT ends the test at the first wrong byte; EXPECT could print up to 65536 failures.
    for (size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_EQ(bytes[i], emu::firmwareLogByte(i)) << "offset " << i;
    }
}

TEST_F(MohMenu, TheExportHoldsOnlyTheBytesTheModuleSent) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    // 64000 bytes are 62 blocks of 1024 and a rest of 512, so the export ends in a partial block.
    // The file must not be rounded up to 64512 bytes.
    module.commands().execute("firmware-log 64000");
    const std::string log = besideProgram("firmware_log.txt");
    COSAPI_RET ret = 1;
    transcript(kPick, [&] { ret = test_moh_export_firmware_log(kTypes, kTypeCount); });
    ASSERT_EQ(ret, cosret::OK);
    const std::vector<uint8_t> bytes = toolstest::fileBytes(log);
    ASSERT_EQ(bytes.size(), 64000u);
    EXPECT_EQ(bytes.back(), emu::firmwareLogByte(63999));
}

TEST_F(MohMenu, AnExportThatStopsKeepsWhatCameBefore) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    // The third block is refused by the module.
    module.core().setHandler(0xA4, [](const emu::Bytes& data) {
        // data[0] is the high byte of the offset. Blocks start at 0x0000, 0x0400 and 0x0800, so
        // the test for 0x08 lets two through and refuses the third. The size is checked first so
        // that a shorter request is not indexed.
        if (data.size() == 4 && data[0] >= 0x08) {
            return emu::CommandResult::answer(0xF2);
        }
        return emu::CommandResult::answer(emu::status::OK, emu::Bytes(1024, 0x4C));
    });
    const std::string log = besideProgram("firmware_log.txt");
    COSAPI_RET ret = 1;
    const std::string out =
        transcript(kPick, [&] { ret = test_moh_export_firmware_log(kTypes, kTypeCount); });
    // The module's refusal is the procedure's status, not the library's last success.
    EXPECT_EQ(ret, cosret::DEV_RUN_COMMAND_FAIL);
    EXPECT_NE(out.find("指令执行失败，status = 0xf2\n"), std::string::npos) << out;
    // Two answered blocks and the refused one: the procedure neither retries nor goes on to the
    // next block.
    EXPECT_EQ(module.commandCount(0xA4), 3u);
    EXPECT_EQ(toolstest::fileBytes(log), std::vector<uint8_t>(2048, 0x4C));
}

TEST_F(MohMenu, ClearingTheLogWritesTheSerialNumberBackUnchanged) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    // A copy taken before the run, because the module's own identity is what the 0xA2 write could
    // change.
    const emu::ModuleIdentity before = module.identity();
    COSAPI_RET ret = 1;
    transcript(kPick, [&] { ret = test_moh_clear_firmware_log(kTypes, kTypeCount); });
    EXPECT_EQ(ret, cosret::OK);
    // The clear consists of reading the serial number with 0xA1 and writing it back with 0xA2, so
    // one write must arrive and the number must stay equal.
    EXPECT_EQ(module.commandCount(0xA2), 1u);
    EXPECT_EQ(module.identity().serialNumber, before.serialNumber);
}

// Opening reads the serial number too: those reads get the module's true answer, the
// procedure's own read gets `procedureRead` of it.
void answerSerialReads(emu::ModuleEmulator& module,
                       std::function<emu::CommandResult(const emu::Bytes&)> procedureRead) {
    // Copied so that the handler below can keep its own identity after this function has returned.
    const emu::ModuleIdentity identity = module.identity();
    // The trial open is measured as a difference, since the module may have answered 0xA1 before.
    // The procedure opens the module in the same way, so its first `honest` reads belong to
    // opening and the next one is its own.
    const uint32_t openingReads = module.commandCount(0xA1);
    transcript(kPick, [&] { moh_open_and_close(); });
    const uint32_t honest = module.commandCount(0xA1) - openingReads;
    // The handler outlives this function, so the counter is shared with it by pointer and not by
    // reference to a local.
    auto calls = std::make_shared<uint32_t>(0);
    module.core().setHandler(0xA1, [calls, honest, identity, procedureRead](const emu::Bytes&) {
        // The fields go in the order version, slot end, slot start, serial number. With the serial
        // number last, a shortened reply loses that part first.
        emu::Bytes reply(identity.version.begin(), identity.version.end());
        reply.push_back(identity.slotIndexEnd);
        reply.push_back(identity.slotIndexStart);
        reply.insert(reply.end(), identity.serialNumber.begin(), identity.serialNumber.end());
        // The old value of the counter is compared. If opening takes 2 reads, calls 0 and 1 get
        // the true reply and call 2 goes to procedureRead.
        return (*calls)++ >= honest ? procedureRead(reply)
                                    : emu::CommandResult::answer(emu::status::OK, reply);
    });
}

TEST_F(MohMenu, ClearingTheLogRefusesAReplyTooShortForTheSerialNumber) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    const emu::ModuleIdentity before = module.identity();
    // Only the procedure's own read ends inside the serial number.
    answerSerialReads(module, [](const emu::Bytes& reply) {
        // The status stays OK, so the length is the one thing that can tell the procedure that
        // this reply is unusable.
        return emu::CommandResult::answer(emu::status::OK,
                                          emu::Bytes(reply.begin(), reply.begin() + 10));
    });
    COSAPI_RET ret = 1;
    const std::string out =
        transcript(kPick, [&] { ret = test_moh_clear_firmware_log(kTypes, kTypeCount); });
    EXPECT_EQ(ret, cosret::RECEIVE_DATA_INVALID);
    EXPECT_NE(out.find("接收的数据格式有误"), std::string::npos) << out;
    // No 0xA2 at all may be sent, since a write built from a cut reply would replace the module's
    // serial number.
    EXPECT_EQ(module.commandCount(0xA2), 0u);
    EXPECT_EQ(module.identity().serialNumber, before.serialNumber);
}

// A clear the module refuses, at the read or at the write, is not reported as done.
TEST_F(MohMenu, ClearingTheLogReportsTheModulesRefusal) {
    // The first pass refuses the read, so the write must never be sent; the second lets the read
    // through and refuses the write, so one write is counted.
    for (const uint8_t refused : {uint8_t{0xA1}, uint8_t{0xA2}}) {
        SCOPED_TRACE(refused);
        emu::ModuleEmulator& module = plug(emu::kCommon80Module);
        answerSerialReads(module, [refused](const emu::Bytes& reply) {
            return refused == 0xA1 ? emu::CommandResult::answer(0xF3)
                                   : emu::CommandResult::answer(emu::status::OK, reply);
        });
        module.core().setHandler(
            0xA2, [](const emu::Bytes&) { return emu::CommandResult::answer(0xF3); });
        COSAPI_RET ret = 1;
        const std::string out =
            transcript(kPick, [&] { ret = test_moh_clear_firmware_log(kTypes, kTypeCount); });
        EXPECT_EQ(ret, cosret::DEV_RUN_COMMAND_FAIL);
        EXPECT_NE(out.find("指令执行失败，status = 0xf3\n"), std::string::npos) << out;
        EXPECT_EQ(module.commandCount(0xA2), refused == 0xA1 ? 0u : 1u);
        // The module is dropped and the bus emptied so that the next pass finds a single fresh
        // module, with its standard handlers and its command counts starting again.
        modules.clear();
        usbemu::EmulatedBus::instance().unplugAll();
    }
}

TEST_F(MohMenu, WithoutAModuleTheLogProceduresSaySo) {
    COSAPI_RET ret = 0;
    const std::string out =
        transcript(kPick, [&] { ret = test_moh_clear_firmware_log(kTypes, kTypeCount); });
    EXPECT_EQ(ret, cosret::ENUM_FAIL);
    EXPECT_NE(out.find("打开设备失败, 请确认设备连接正常"), std::string::npos);
}

TEST_F(MohMenu, ModuleMenuEntriesAndTheirLines) {
    plug(emu::kCommon80Module);
    COSAPI_RET ret = 1;
    // Invalid choices, the list, the comparison on an empty module, then return.
    const std::string out = transcript("16\nabc\n2\n" + kPick + "15\n" + kPick + "0\n",
                                       [&] { ret = test_moh_module(); });
    EXPECT_EQ(ret, cosret::OK);
    // 16 and abc are each rejected once, and the menu then asks again without ending.
    EXPECT_EQ(occurrences(out, "Input invalid, please input again"), 2u) << out;
    EXPECT_NE(out.find("test_moh_getfplist return OK\n"), std::string::npos) << out;
    EXPECT_NE(out.find("no finger here"), std::string::npos);
    EXPECT_NE(out.find(std::string("test_moh_get_image return ") +
                       getReturnString(cosret::DEV_DATA_NOT_FOUND) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("15. compare finger ids"), std::string::npos);
    // Five lines of the input are menu choices, namely 16, abc, 2, 15 and 0, which matches the
    // five rulers. The two kPick lines answer the type prompt.
    EXPECT_EQ(occurrences(out, std::string(59, '=') + "\n"), 5u);
}

// When the input runs out, a menu must return kInputEnded; asking again would loop forever.
TEST_F(MohMenu, MenusEndWithTheirInput) {
    COSAPI_RET module = 0;
    COSAPI_RET log = 0;
    // The order in which the two operands of + run is unspecified. That does no harm here, because
    // the count below is taken over both texts together.
    const std::string out = transcript("", [&] { module = test_moh_module(); }) +
                            transcript("9", [&] { log = test_moh_log(); });
    EXPECT_EQ(module, kInputEnded);
    EXPECT_EQ(log, kInputEnded);
    // The empty input gives one prompt. The 9 gives two: one that reads it, although no newline
    // follows, and one that meets the end of the input.
    EXPECT_EQ(occurrences(out, "Please select case: "), 3u) << out;
}

TEST_F(MohMenu, LogMenuRunsTheListLoop) {
    plug(emu::kCommon80Module);
    const std::string out =
        transcript("3\n" + kPick + "2\n0\n", [] { EXPECT_EQ(test_moh_log(), cosret::OK); });
    // The input picks entry 3, the type, 2 rounds, and then 0 to leave. Rounds are numbered from 0
    // with nine digits, and the carriage return stands before the number.
    EXPECT_NE(out.find("\r[000000000]loop OK\n\r[000000001]loop OK\n"), std::string::npos) << out;
    EXPECT_NE(out.find("test_moh_get_list_loop return OK\n"), std::string::npos);
}

TEST_F(MohMenu, PressureTestSendsBothCommandsPerLoop) {
    plug(emu::kCommon80Module);
    COSAPI_RET ret = 1;
    const std::string out =
        transcript(kPick + "2\n", [&] { ret = test_moh_communicate_pressure(kTypes, kTypeCount); });
    EXPECT_EQ(ret, cosret::OK);
    // Two loops of two commands give four lines, two under each loop number. The total of 4 also
    // rules out a third loop.
    EXPECT_EQ(occurrences(out, "[00000]return data: "), 2u) << out;
    EXPECT_EQ(occurrences(out, "[00001]return data: "), 2u);
    EXPECT_EQ(occurrences(out, "return data: "), 4u);
}

TEST_F(MohMenu, ImagesAreStoredBesideTheProgram) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    const std::string first = besideProgram("finger_0.bmp");
    // The finger is put down beforehand because transcript() occupies this thread until the
    // procedure is done.
    module.fingers().touch("A");
    COSAPI_RET ret = 1;
    const std::string out =
        transcript(kPick + "1\n", [&] { ret = test_moh_get_image(kTypes, kTypeCount, 1, 64, 80); });
    ASSERT_EQ(ret, cosret::OK) << out;
    EXPECT_NE(out.find("Please touch sensor(1 / 1)...\n"), std::string::npos);
    EXPECT_NE(out.find("Store finger data success"), std::string::npos);
    EXPECT_NE(out.find("average speed: "), std::string::npos);
    // The picture takes one byte per pixel: 64 * 80 = 5120 bytes follow the header.
    EXPECT_EQ(toolstest::fileBytes(first).size(), kBmpPixelOffset + 64u * 80u);
}

TEST_F(MohMenu, AnUnknownImageTypeStoresNothing) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    module.fingers().touch("A");
    COSAPI_RET ret = 1;
    // Registered although no file is expected, so that a failing run leaves nothing behind for the
    // next test.
    const std::string first = besideProgram("finger_0.bmp");
    transcript(kPick + "1\n", [&] { ret = test_moh_get_image(kTypes, kTypeCount, 5, 64, 80); });
    EXPECT_NE(ret, cosret::OK);
    // A picture larger than what the module sent is not made up either.
    transcript(kPick + "1\n", [&] { ret = test_moh_get_image(kTypes, kTypeCount, 1, 1000, 1000); });
    EXPECT_EQ(ret, cosret::IN_DATA_INVALID);
    // Checked after both runs, so it covers the unknown type and the oversized picture.
    EXPECT_FALSE(fs::exists(first));
}

TEST_F(MohMenu, AFailedCycleGivesTheUnknownVerdict) {
    COSAPI_RET ret = 0;
    const std::string out =
        transcript("\n", [&] { ret = test_moh_enroll_verify_delete(kTypes, kTypeCount); });
    // No module is plugged in. The caller gets the real status, while the printed verdict carries
    // the text of UNKOWN; the single newline typed answers the closing prompt.
    EXPECT_EQ(ret, cosret::ENUM_FAIL);
    EXPECT_NE(out.find(std::string("测试失败：") + getReturnString(cosret::UNKOWN) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("回车键退出..."), std::string::npos);
}

// The deletion after a failed verification does not make the cycle a success.
TEST_F(MohMenu, AFailedVerificationFailsTheCycle) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    // A fresh touch for every state request: finger A while enrolling, B once matching.
    std::atomic<bool> ended{false};
    // Touches come from a second thread, since transcript() blocks this one for the whole cycle.
    // `ended` is atomic because both threads use it.
    std::thread finger([&] {
        uint32_t seen = 0;
        while (!ended) {
            const uint32_t polls = module.commandCount(0xF1);
            // A changed 0xF1 count marks a new state request, so the finger is put down once per
            // change and not on every pass.
            if (polls != seen) {
                seen = polls;
                // As soon as a 0x32 or 0x33 command has been counted the cycle is matching, and
                // the touch switches to B, which was never enrolled.
                const bool matching = module.commandCount(0x32) + module.commandCount(0x33) != 0;
                module.fingers().touch(matching ? "B" : "A");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    COSAPI_RET ret = cosret::OK;
    // The first of the module's types enrols and matches on the module.
    const std::string out = transcript("0\n\n", [&] {
        ret = test_moh_enroll_verify_delete(kTypes, kTypeCount);
        ended = true;
    });
    // The thread refers to locals of this test, so it must have finished before they go away;
    // `ended` was set as the procedure returned, which lets its loop stop.
    finger.join();
    EXPECT_NE(out.find("指纹验证失败："), std::string::npos) << out;
    EXPECT_NE(ret, cosret::OK);
    EXPECT_NE(out.find(std::string("测试失败：") + getReturnString(ret) + "\n"), std::string::npos)
        << out;
    // The enrolled finger is still deleted, so the module ends up empty even though the cycle
    // counts as failed.
    EXPECT_TRUE(module.fingers().slots().empty());
}

TEST_F(MohMenu, FirmwareUpdateThroughTheLoaderReportsItsProgress) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    COSAPI_RET ret = 1;
    transcript(kPick, [&] { ret = test_moh_to_loader(kTypes, kTypeCount); });
    ASSERT_EQ(ret, cosret::OK);
    // The module may enter its loader a little after the procedure has returned, hence the
    // polling.
    ASSERT_TRUE(usbtest::eventually([&] { return module.inLoader(); }));

    // 3 * 4096 + 100 = 12388 bytes, so the image does not divide evenly into pieces of 4096.
    std::vector<uint8_t> image(3 * 4096 + 100, 0x5A);
    std::memcpy(image.data(), wbf_image::kMarker, sizeof(wbf_image::kMarker));
    // The whole version field is cleared first, so zeros and not 0x5A filler follow the seven
    // characters copied next.
    std::memset(image.data() + wbf_image::kVersionOffset, 0, wbf_image::kVersionSize);
    std::memcpy(image.data() + wbf_image::kVersionOffset, "V9.9.9|", 7);
    // Registering the directory is enough: its removal also takes the image inside it.
    fs::create_directories(besideProgram("fpcos"));
    toolstest::putFile(appDir + "fpcos/FPCOS_Update.bin", image);

    // In its loader the module answers to a different type. With a single type on offer nothing
    // has to be chosen, so the input is empty.
    const _COSAPI_COSTYPE loader[] = {USB_WBF_TR560_LOADER};
    std::string out;
    // ENUM_FAIL means that the loader cannot be found yet, so the update is tried again. Any other
    // status, even a failure, ends the wait and is judged below, with `out` holding the last
    // attempt alone.
    ASSERT_TRUE(usbtest::eventually([&] {
        out = transcript("", [&] { ret = test_moh_update_cos(loader, 1); });
        return ret != cosret::ENUM_FAIL;
    }));
    ASSERT_EQ(ret, cosret::OK) << out;
    EXPECT_NE(out.find("reading COS file: " + appDir + "./fpcos/FPCOS_Update.bin\n"),
              std::string::npos)
        << out;
    const size_t first = out.find("\rupdate progress: ");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find("\rupdate progress: 100%\n"), std::string::npos) << out;
    // The module leaves the loader by itself after the update, and the new version is compared
    // once that has happened.
    ASSERT_TRUE(usbtest::eventually([&] { return !module.inLoader(); }));
    EXPECT_EQ(module.identity().versionText, "V9.9.9|");
}

TEST_F(MohMenu, FirmwareVersionAndClearing) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    COSAPI_RET ret = 1;
    const std::string out =
        transcript(kPick, [&] { ret = test_moh_get_fw_version(kTypes, kTypeCount); });
    EXPECT_EQ(ret, cosret::OK);
    // The version is the last thing printed, with no newline after it. Output shorter than the
    // version would wrap the start position, and substr would throw.
    EXPECT_EQ(out.substr(out.size() - module.identity().versionText.size()),
              module.identity().versionText);
    transcript(kPick, [&] { ret = test_moh_clear_cos(kTypes, kTypeCount); });
    EXPECT_EQ(ret, cosret::OK);
}

TEST(MohMenuLists, TheWiderMenuOffersTheNewerModules) {
    // One past the last entry; std::find returns it when a type is missing.
    const auto* end = kTypes + kTypeCount;
    EXPECT_EQ(kTypeCount, 84u);
    for (_COSAPI_COSTYPE type : {USB_MOC_TR560, USB_MOH_TR560, USB_MOC_DATA_TR560, USB_MOC_TR387C,
                                 USB_MOH_TR387C, USB_MOC_DATA_COMMON_96, USB_MOC_DATA_COMMON_160,
                                 USB_MOC_DATA_INTER_TR560, USB_MOC_SECURE_TR560}) {
        EXPECT_NE(std::find(kTypes, end, type), end) << type;
    }
    EXPECT_EQ(kTypes[0], static_cast<_COSAPI_COSTYPE>(7));
    EXPECT_EQ(kTypes[83], static_cast<_COSAPI_COSTYPE>(226));
}

}  // namespace
