// The production-line procedures: the touch check, the firmware log, and the version
// record of the serial modules, against emulated modules and temporary directories.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "emulator/module/FingerprintFamily.h"
#include "emulator/module/ModuleCore.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/tools/ToolsTestSupport.h"
#include "tools/common/TestFPModuleKey.h"
#include "tools/common/TestFPModuleQC.h"
#include "tools/common/TestFPModuleReplies.h"
#include "tools/common/TestUtil.h"

namespace {

using namespace trftools;
using cosapitest::BusTest;
using toolstest::occurrences;
using toolstest::printed;
using toolstest::transcript;

// Value-initialising the context leaves the rest of it zero. The directory gets a trailing slash,
// and size() + 1 copies the terminating zero along with it.
_testContext contextIn(const toolstest::TempDir& dir) {
    _testContext context{};
    const std::string path = dir.path() + "/";
    memcpy(context.appDir, path.c_str(), path.size() + 1);
    return context;
}

class LineTests : public BusTest {
  protected:
    // Picks the USB_MOC_TR560 element out of a fresh enumeration, so a module has to be plugged in
    // before the call. EXPECT_EQ does not stop the test: if the connection fails, the caller goes
    // on with whatever the handle then holds. Each caller disconnects the handle itself.
    void* openMoc() {
        const _COSAPI_ENUM_ELEMENT element =
            cosapitest::elementOf(cosapitest::enumerate(), USB_MOC_TR560);
        void* handle = nullptr;
        EXPECT_EQ(COSAPI_Connect(&element, nullptr, &handle), 0u);
        return handle;
    }
};

TEST_F(LineTests, AnAcceptedTouchPasses) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    void* handle = openMoc();
    // Lets the finger thread leave its loop when the check returns without having sent 0x31;
    // otherwise join() would wait forever.
    std::atomic<bool> ended{false};
    std::thread finger([&] {
        // The finger goes down only once the module has counted a 0x31 command, so the touch
        // arrives while the check is running and not before it.
        while (module.commandCount(0x31) == 0 && !ended.load()) {
            std::this_thread::yield();
        }
        module.fingers().touch("A");
    });
    // Starts as ERROR so that a PASS can only come from the check itself.
    TouchOutcome outcome{TouchVerdict::ERROR, cosret::UNKOWN};
    const std::string out = printed([&] {
        outcome = runTouchCheck(handle, kTouchBudgetMs);
        ended.store(true);
    });
    // Joining comes before the assertions because the thread uses locals by reference, and
    // destroying a std::thread that is still joinable ends the process.
    finger.join();
    EXPECT_EQ(outcome.verdict, TouchVerdict::PASS) << out;
    EXPECT_EQ(outcome.status, 0u);
    // rfind with position 0 can match only at the very start, so the prompt has to be the first
    // thing printed.
    EXPECT_EQ(out.rfind("请在10s内按压手指...\n", 0), 0u) << out;
    EXPECT_EQ(COSAPI_DisConnect(handle, nullptr), 0u);
}

// Time that runs out on the inspector's clock fails even though the thread saw nothing wrong.
TEST_F(LineTests, NoTouchInTimeIsATimeout) {
    plug(emu::kCommon80Module);
    void* handle = openMoc();
    // Starts as PASS, the opposite of the expected verdict, so an outcome left untouched would
    // fail the test.
    TouchOutcome outcome{TouchVerdict::PASS, cosret::OK};
    printed([&] { outcome = runTouchCheck(handle, 50); });
    EXPECT_EQ(outcome.verdict, TouchVerdict::TIMEOUT);
    EXPECT_EQ(outcome.status, cosret::DEV_TIMEOUT);
    EXPECT_EQ(COSAPI_DisConnect(handle, nullptr), 0u);
}

// Calls the thread function directly, with no thread started, and expects it to return at once for
// a null record.
TEST(LineThread, ANullRecordIsRefused) {
    EXPECT_EQ(getImageThread(nullptr), nullptr);
}

// Each block of the log answers with bytes of its own and one block comes short.
class FirmwareLog : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        module = &plug(emu::kCommon80Module);
        // Stands in for the module's log read: every 0xA4 request is recorded first and then
        // answered with a block computed from the offset it asks for.
        module->core().setHandler(0xA4, [this](const emu::Bytes& data) {
            requests.push_back(data);
            // The first two data bytes are the byte offset, high byte first: 0x08 0x00 gives 2048,
            // the start of block 2. Shorter data counts as offset 0.
            const size_t offset = data.size() >= 2 ? (data[0] << 8 | data[1]) : 0;
            // Block 5 carries 100 bytes instead of 1024, which shows whether the export writes the
            // length received or a fixed block size.
            const size_t size = offset == 5 * 1024 ? 100 : 1024;
            emu::Bytes block(size);
            for (size_t i = 0; i < size; ++i) {
                // Byte i of block n is n + i modulo 256, so neighbouring blocks differ at the same
                // position and a swapped or repeated block shows up in the file.
                block[i] = static_cast<uint8_t>(offset / 1024 + i);
            }
            return emu::CommandResult::answer(0, block);
        });
    }

    // Refers to the emulator that plug() returned; the fixture does not delete it.
    emu::ModuleEmulator* module = nullptr;
    // The data of each 0xA4 request in order of arrival, without the command byte.
    std::vector<emu::Bytes> requests;
    toolstest::TempDir dir;
};

TEST_F(FirmwareLog, ExportWritesTheBytesTheModuleSent) {
    const _testContext context = contextIn(dir);
    const std::string out =
        transcript("", [&] { EXPECT_EQ(test_fpmodule_export_firmware_log(&context), 0u); });
    ASSERT_EQ(requests.size(), 64u);
    // Block 2 starts at 2 * 1024 = 0x0800, and the second pair asks for 0x0400 = 1024 bytes.
    EXPECT_EQ(requests[2], (emu::Bytes{0x08, 0x00, 0x04, 0x00}));
    // Progress counts from zero, so the last of the 64 lines reads 63.
    EXPECT_NE(out.find("progress: 0 / 64\n"), std::string::npos) << out;
    EXPECT_NE(out.find("progress: 63 / 64\n"), std::string::npos) << out;
    EXPECT_EQ(occurrences(out, "progress: "), 64u);
    const std::vector<uint8_t> log = toolstest::fileBytes(dir.file("firmware_log.txt"));
    // 63 full blocks and the short one make 64612 bytes. The assertion stops the test here because
    // the indexing below relies on that size.
    ASSERT_EQ(log.size(), 63u * 1024u + 100u);
    EXPECT_EQ(log[0], 0);
    // The last byte of the short block, 5 + 99 = 104.
    EXPECT_EQ(log[5 * 1024 + 99], static_cast<uint8_t>(5 + 99));
    // Block 6 follows the short block directly, with no padding up to 1024; its first byte is 6 +
    // 0.
    EXPECT_EQ(log[5 * 1024 + 100], 6);
    // 63 + 1023 = 1086, which the cast to one byte turns into 62.
    EXPECT_EQ(log.back(), static_cast<uint8_t>(63 + 1023));
}

TEST_F(FirmwareLog, AFailingBlockStopsTheExport) {
    // Replaces the handler from SetUp. The request is stored before the size is compared, so it is
    // the third request, block 2, that gets status 0x01 and no data.
    module->core().setHandler(0xA4, [this](const emu::Bytes& data) {
        requests.push_back(data);
        return requests.size() == 3 ? emu::CommandResult::answer(0x01)
                                    : emu::CommandResult::answer(0, emu::Bytes(1024, 0x5A));
    });
    const _testContext context = contextIn(dir);
    const std::string out =
        transcript("", [&] { EXPECT_NE(test_fpmodule_export_firmware_log(&context), 0u); });
    // Neither a retry nor a later block is requested after the refusal.
    EXPECT_EQ(requests.size(), 3u);
    EXPECT_EQ(out.find("progress: 2 / 64"), std::string::npos) << out;
    // The two blocks received before the failure stay in the file.
    EXPECT_EQ(toolstest::fileBytes(dir.file("firmware_log.txt")).size(), 2u * 1024u);
}

// The serial number is read with 0xA1 and written with 0xA2, and the test compares what comes in
// with what goes out.
TEST_F(FirmwareLog, ClearWritesTheSerialNumberBackUnchanged) {
    std::vector<emu::Bytes> written;
    module->core().setHandler(0xA2, [&](const emu::Bytes& data) {
        written.push_back(data);
        return emu::CommandResult::answer(0);
    });
    const emu::Bytes identity = {'I', 'D', '-', 'B', 'L', 'O', 'C', 'K',
                                 '-', '0', '1', '2', '3', '4', '5', '6'};
    module->core().setHandler(0xA1, [&](const emu::Bytes&) {
        // The 16 identity bytes sit at offsets 6 to 21 of the 38-byte answer. The 0x31 filler
        // around them would appear in the written data if the offset or the length were wrong.
        emu::Bytes reply(38, 0x31);
        std::copy(identity.begin(), identity.end(), reply.begin() + 6);
        return emu::CommandResult::answer(0, reply);
    });
    transcript("", [&] { EXPECT_EQ(test_fpmodule_clear_firmware_log(), 0u); });
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], identity);
}

TEST_F(FirmwareLog, ClearRefusesAReplyTooShortForTheSerialNumber) {
    size_t writes = 0;
    module->core().setHandler(0xA2, [&](const emu::Bytes&) {
        ++writes;
        return emu::CommandResult::answer(0);
    });
    // The library's own identity read at connection time gets the whole answer.
    module->core().setHandler(0xA1, [this](const emu::Bytes&) {
        // The switch depends on whether the module has seen a 0xB5 command yet: before it the
        // answer has 38 bytes, afterwards 12, too few for a serial number that ends at byte 22.
        const bool keyed = module->commandCount(0xB5) != 0;
        return emu::CommandResult::answer(0, emu::Bytes(keyed ? 12 : 38, 1));
    });
    const std::string out = transcript(
        "", [&] { EXPECT_EQ(test_fpmodule_clear_firmware_log(), cosret::RECEIVE_DATA_INVALID); });
    EXPECT_NE(out.find("接收的数据格式有误"), std::string::npos) << out;
    // The refusal has to come before the write, or the module's serial number would be replaced
    // with bytes it never sent.
    EXPECT_EQ(writes, 0u);
}

// No serial module is attached, so the version record ends at the opening.
TEST(LineVersion, TheConfigurationIsMadeAndTheResultRecorded) {
    toolstest::TempDir dir;
    const _testContext context = contextIn(dir);
    // An older result is put in place to show that the file is replaced, not appended to.
    toolstest::putFile(dir.file("testResult.txt"), {'o', 'l', 'd', '\n'});
    const std::string out =
        transcript("", [&] { EXPECT_NE(test_g742_fp_get_version(&context), 0u); });
    EXPECT_NE(out.find("open device failed\nfailed\n"), std::string::npos) << out;
    const std::vector<uint8_t> config = toolstest::fileBytes(dir.file("fpconfig"));
    // One leading byte and 1024 bytes for the path. The size is asserted first because the lines
    // below read into the vector.
    ASSERT_EQ(config.size(), 1025u);
    EXPECT_EQ(config[0], 0x14);
    // The path starts after the leading byte, and the string comparison also needs a zero byte
    // right behind it.
    EXPECT_STREQ(reinterpret_cast<const char*>(config.data() + 1), "/dev/ttyAMA1");
    const std::vector<uint8_t> result = toolstest::fileBytes(dir.file("testResult.txt"));
    EXPECT_EQ(std::string(result.begin(), result.end()), "failed\n");
}

TEST(LineVersion, ALongConfigurationIsReadNoFurtherThanItsSize) {
    toolstest::TempDir dir;
    const _testContext context = contextIn(dir);
    // 4000 bytes with no zero among them: longer than the 1025 bytes of a generated configuration,
    // and with no end of string to stop a reader.
    std::vector<uint8_t> config(4000, 'x');
    config[0] = 0x14;
    toolstest::putFile(dir.file("fpconfig"), config);
    transcript("", [&] { EXPECT_NE(test_g742_fp_get_version(&context), 0u); });
    // A configuration that already exists is left byte for byte as it was, even when it is longer
    // than a generated one.
    EXPECT_EQ(toolstest::fileBytes(dir.file("fpconfig")), config);
    const std::vector<uint8_t> result = toolstest::fileBytes(dir.file("testResult.txt"));
    EXPECT_EQ(std::string(result.begin(), result.end()), "failed\n");
}

// With no input both loops return 0, and comparing the whole transcript shows that no inspection
// step printed anything. The null context is accepted on this path.
TEST(LineLoops, TheInspectionLoopsEndWithTheInput) {
    EXPECT_EQ(transcript("", [] { EXPECT_EQ(test_g742_fp_iqc_loop(nullptr), 0u); }),
              "================ 按回车键开始检测 ================\nterminal closed\n");
    EXPECT_EQ(transcript("", [] { EXPECT_EQ(test_g744_fp_oqc_loop(nullptr), 0u); }),
              "================ 按回车键开始检测 ================\nterminal closed\n");
}

// Replies are read within the bytes received, whatever their length field says.
TEST(LineReplies, PacketDataIsBoundedByTheBytesReceived) {
    struct Case {
        std::vector<uint8_t> reply;
        COSAPI_RET status;
        size_t size;
    };
    const std::vector<uint8_t> head = {0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00};
    // Builds a reply whose length field is chosen independently of the data that follows, so that
    // the two can disagree. A consistent length counts the status byte and the data: 5 goes with 4
    // data bytes.
    auto packet = [&](uint16_t length, uint8_t status, size_t data) {
        std::vector<uint8_t> bytes = head;
        bytes.push_back(static_cast<uint8_t>(length >> 8));
        bytes.push_back(static_cast<uint8_t>(length));
        bytes.push_back(status);
        bytes.resize(bytes.size() + data, 0x42);
        return bytes;
    };
    // The expected size is the smaller of length - 1 and the bytes present after the status.
    // Length 0x401 claims 1024 but only 100 arrived, giving 100; length 3 allows 2 of 100; length
    // 0 gives 0 instead of wrapping around. A non-zero status fails, and six bytes are too few to
    // hold a length and a status.
    const Case cases[] = {
        {packet(5, 0, 4), 0, 4},
        {packet(0x401, 0, 100), 0, 100},
        {packet(3, 0, 100), 0, 2},
        {packet(0, 0, 10), 0, 0},
        {packet(5, 1, 4), cosret::DEV_RUN_COMMAND_FAIL, 0},
        {std::vector<uint8_t>(head.begin(), head.end()), cosret::RECEIVE_DATA_INVALID, 0},
    };
    for (const Case& c : cases) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(line::packetData(c.reply.data(), c.reply.size(), &data, &size), c.status);
        EXPECT_EQ(size, c.size);
    }
    uint8_t serial[line::kSerialSize] = {};
    // 9 header bytes and 38 data bytes make the 47 passed as size. The temporary vector lives
    // until the end of the full expression, so its data() stays valid during the call.
    EXPECT_EQ(line::serialInReply(packet(39, 0, 38).data(), 47, serial), 0u);
    // 21 data bytes are one short of the 22 needed for sixteen bytes at offset 6.
    EXPECT_EQ(line::serialInReply(packet(39, 0, 21).data(), 30, serial),
              cosret::RECEIVE_DATA_INVALID);
    // All 38 data bytes arrived, but length 13 admits only 12 of them, so the length field limits
    // the read as well.
    EXPECT_EQ(line::serialInReply(packet(13, 0, 38).data(), 47, serial),
              cosret::RECEIVE_DATA_INVALID);
}

TEST(LineReplies, ConfigurationVerdicts) {
    auto config = [](uint8_t status, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> reply(9 + bytes.size());
        // The length is fixed at 8, one status byte and seven configuration bytes, whatever the
        // caller passes.
        const uint8_t head[9] = {0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x08, status};
        std::copy(std::begin(head), std::end(head), reply.begin());
        std::copy(bytes.begin(), bytes.end(), reply.begin() + 9);
        return reply;
    };
    struct Case {
        std::vector<uint8_t> reply;
        line::ConfigVerdict verdict;
    };
    // The first configuration byte is in range from 6 to 13, hence the cases on both sides of each
    // limit. Seven bytes all 0 or all 0xFF are BLANK, although their first byte would also be out
    // of range. A non-zero status wins over good data, and six bytes are SHORT even though the
    // length field says otherwise.
    const Case cases[] = {
        {config(0, {6, 0, 0, 0, 0, 0, 0}), line::ConfigVerdict::OK},
        {config(0, {13, 1, 2, 3, 4, 5, 6}), line::ConfigVerdict::OK},
        {config(0, {14, 1, 2, 3, 4, 5, 6}), line::ConfigVerdict::LDO_OUT_OF_RANGE},
        {config(0, {5, 1, 2, 3, 4, 5, 6}), line::ConfigVerdict::LDO_OUT_OF_RANGE},
        {config(0, std::vector<uint8_t>(7, 0)), line::ConfigVerdict::BLANK},
        {config(0, std::vector<uint8_t>(7, 0xFF)), line::ConfigVerdict::BLANK},
        {config(1, {8, 1, 2, 3, 4, 5, 6}), line::ConfigVerdict::FAILED_STATUS},
        {config(0, {8, 1, 2, 3, 4, 5}), line::ConfigVerdict::SHORT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line::judgeConfiguration(c.reply.data(), c.reply.size()), c.verdict);
    }
    // Without a zero byte the path stops after 1024 characters, counted from the second byte of
    // the file.
    const std::vector<uint8_t> unterminated(3000, 'x');
    EXPECT_EQ(line::serialPathOf(unterminated.data(), unterminated.size()), std::string(1024, 'x'));
    // The leading byte is skipped and the zero ends the path, so the 'z' behind it is ignored.
    const std::vector<uint8_t> file = {0x14, '/', 'd', 0, 'z'};
    EXPECT_EQ(line::serialPathOf(file.data(), file.size()), "/d");
}

// Requests carry the length of command and data, high byte first; a log block is asked
// for by its byte offset and the block size.
TEST(LineReplies, VersionLinesKeepEveryByte) {
    struct Case {
        std::vector<uint8_t> version;
        uint8_t first;
        uint8_t second;
        std::string line;
    };
    // Each version byte is printed in hexadecimal without a leading zero: 00 01 2A 03 becomes "0",
    // "1", "2A", "3". The expected strings with a zero byte are built with an explicit length,
    // since a plain literal would be cut at that byte.
    const Case cases[] = {
        {{0x00, 0x01, 0x2A, 0x03}, 'A', 'B', "012A3_AB"},
        // A zero byte is a byte of the line, not its end.
        {{0x00, 0x01, 0x02, 0x03}, 0x00, 'B', std::string("0123_\0B", 7)},
        {{0x00, 0xFF, 0x00, 0x10}, 'C', 0x00, std::string("0FF010_C\0", 9)},
    };
    for (const Case& c : cases) {
        _COSAPI_DevInfo info{};
        std::memcpy(info.pbCOSVersion, c.version.data(), 4);
        // The two characters after the underscore come from positions 16 and 17 of the serial
        // number field.
        info.pbSerialNumber[16] = c.first;
        info.pbSerialNumber[17] = c.second;
        EXPECT_EQ(line::versionLine(info), c.line) << c.line;
    }
}

TEST(LineReplies, RequestPackets) {
    // With no data the length is 1, for the command byte alone.
    EXPECT_EQ(line::packet(0x41, {}),
              (std::vector<uint8_t>{0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x41}));
    // 0x123 data bytes and the command make 0x124, a length that needs both bytes of the field and
    // so reveals a swapped order.
    const std::vector<uint8_t> data(0x123, 0x5A);
    const std::vector<uint8_t> large = line::packet(0xA2, data);
    ASSERT_EQ(large.size(), 9u + 0x123u);
    EXPECT_EQ(large[6], 0x01);
    EXPECT_EQ(large[7], 0x24);
    EXPECT_EQ(large[8], 0xA2);
    EXPECT_EQ(large.back(), 0x5A);
    EXPECT_EQ(line::logBlockRequest(0),
              (std::vector<uint8_t>{0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x05, 0xA4, 0x00,
                                    0x00, 0x04, 0x00}));
    // The last block starts at 63 * 1024 = 64512 = 0xFC00, which still fits the two offset bytes.
    EXPECT_EQ(line::logBlockRequest(63),
              (std::vector<uint8_t>{0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x05, 0xA4, 0xFC,
                                    0x00, 0x04, 0x00}));
}

// Without a serial module the calibration fails at its first step, and forgets the
// module chosen earlier.
TEST(LineCalibrate, AFailedReadIsReportedAndTheChoiceForgotten) {
    // A choice other than -1 is set first, so that the reset checked at the end is visible.
    g_fpTestCtx = 3;
    const std::string out =
        transcript("", [] { EXPECT_EQ(test_g742_fp_calibrate(), cosret::ENUM_FAIL); });
    // The whole transcript is compared, so any step run after the failed read would break the
    // test.
    EXPECT_EQ(out, "getting device info...\nget device info return " +
                       std::to_string(static_cast<int>(cosret::ENUM_FAIL)) +
                       "\n================ Calibrate Failed ================\n");
    EXPECT_EQ(g_fpTestCtx, -1);
}

}  // namespace
