/*
 * Runs image downloads against an emulated boot loader on the emulated USB bus and compares three
 * views of a run: the return code, the percentages handed to the progress callback, and what the
 * emulator's boot-loader command says it received. The fixture swaps in a module with the boot
 * loader's identity. Faults are armed through the same text commands, in some tests from inside
 * the progress callback so that they strike midway. Write counts come from the bus statistics and
 * are compared as differences. The last two tests go through the factory and the public C
 * functions instead.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <sstream>

#include "COSAPI/COSFactory.h"
#include "COSAPI/COSInstance.h"
#include "COSAPI/management/DevAPI_USBRoroBootLoader.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/transport/TransportTestSupport.h"

namespace {

constexpr uint8_t kBootBulkOut = 0x01;

// Byte i is (i * 13 + 5) mod 256, so an image starts 5, 18, 31 and passes through all 256 values
// before it repeats, because 13 is odd.
std::vector<unsigned char> bootImage(size_t length) {
    std::vector<unsigned char> image(length);
    for (size_t i = 0; i < length; ++i) {
        image[i] = static_cast<unsigned char>(i * 13 + 5);
    }
    return image;
}

// What the emulated boot loader kept of the last download.
struct Download {
    unsigned downloads = 0;
    std::string frames;  // address:length, ... or "bytes" when there were none
    size_t bytes = 0;
    // Low 16 bits of the sum of the image bytes; the emulator prints it in hexadecimal.
    unsigned sum = 0;
};

// Collects the reported percentages and can also arm a fault at a chosen one. With module left
// null it just records. The failure test fills it by position, so the order of the members
// matters.
struct BootProgress {
    std::vector<unsigned long> calls;
    // Armed on the module when the progress reaches `at`.
    emu::ModuleEmulator* module = nullptr;
    unsigned long at = 0;
    std::string control;

    // The user pointer must be the BootProgress given to the download. The command runs inside the
    // callback, before the next frame goes out: armed at 40 with a 10000-byte image, a data fault
    // meets the second data frame, not the first.
    static void record(void* user, unsigned long percent) {
        auto* self = static_cast<BootProgress*>(user);
        self->calls.push_back(percent);
        if (self->module != nullptr && percent == self->at) {
            self->module->commands().execute(self->control);
        }
    }
};

// The fixture's module answers as the boot loader.
class BootLoaderTest : public transporttest::ModuleTest {
  protected:
    // Takes the place of the base set-up. The bus is emptied first so that the boot loader is the
    // one device there to connect to.
    void SetUp() override {
        usbemu::EmulatedBus::instance().unplugAll();
        emu::ModuleIdentity identity;
        identity.usb = emu::kRoroBootloader;
        module = std::make_unique<emu::ModuleEmulator>(identity);
        device = transporttest::connectOnlyDevice();
        ASSERT_NE(device, nullptr);
    }
    // A running total for the device, so tests take it before and after a call and compare the
    // difference.
    unsigned writes() {
        return usbemu::EmulatedBus::instance().stats(module->deviceId()).transfers[kBootBulkOut];
    }
    COSAPI_RET download(const std::vector<unsigned char>& image, BootProgress& progress) {
        return api.downloadCOS(device, &ctx, image.data(), static_cast<unsigned long>(image.size()),
                               &BootProgress::record, static_cast<void*>(&progress));
    }
    // Reads the emulator's one-line report word by word, skipping the labels between the values. A
    // change in the wording or order of that report breaks this parser and the one in the public
    // test.
    Download lastDownload() {
        std::istringstream words(module->commands().execute("boot-loader"));
        Download record;
        std::string word;
        words >> word >> word >> record.downloads >> word >> record.frames;
        // Without frames the word just read was already the label in front of the byte count; with
        // frames that label still has to be skipped.
        if (record.frames != "bytes") {
            words >> word;
        }
        words >> record.bytes >> word >> std::hex >> record.sum;
        return record;
    }

    BaseAPIEx_WBFKey transport;
    // Holds a pointer to the transport, which must therefore be declared first: members are built
    // in order and destroyed in reverse.
    DevAPI_USBRoroBootLoader api{&transport};
};

struct DownloadCase {
    size_t length;
    std::string frames;
    std::vector<unsigned long> progress;
};

class BootLoaderDownloadTest : public BootLoaderTest,
                               public ::testing::WithParamInterface<DownloadCase> {};

// Checks the split into blocks from the emulator's side and the percentages from the host's side.
// The byte sum is masked to 16 bits to match the width the emulator reports.
TEST_P(BootLoaderDownloadTest, BlocksAddressesAndProgress) {
    const DownloadCase& c = GetParam();
    const std::vector<unsigned char> image = bootImage(c.length);
    BootProgress progress;
    ASSERT_EQ(download(image, progress), cosret::OK);
    EXPECT_EQ(progress.calls, c.progress);
    const Download record = lastDownload();
    EXPECT_EQ(record.downloads, 1u);
    EXPECT_EQ(record.frames, c.frames);
    EXPECT_EQ(record.bytes, c.length);
    EXPECT_EQ(record.sum, std::accumulate(image.begin(), image.end(), 0u) & 0xFFFFu);
}

// Blocks hold 4096 bytes and the percentage is rounded down: 4096 of 10000 gives 40, 8192 gives
// 81. A block shorter than 4096 ends the data, so 8192 bytes need a third, empty frame at 80002000
// and report 100 twice. An empty image still sends one empty frame.
INSTANTIATE_TEST_SUITE_P(
    Images, BootLoaderDownloadTest,
    ::testing::Values(
        DownloadCase{10000, "80000000:4096,80001000:4096,80002000:1808", {0, 40, 81, 100}},
        DownloadCase{8192, "80000000:4096,80001000:4096,80002000:0", {0, 50, 100, 100}},
        DownloadCase{100, "80000000:100", {0, 100}}, DownloadCase{0, "80000000:0", {0, 100}}));

struct FailureCase {
    std::string control;
    unsigned long armAt;  // the progress at which the fault is armed
    COSAPI_RET ret;
    std::vector<unsigned long> progress;
    unsigned frames;  // bulk writes in all: opening, preparation, data frames, closing
};

class BootLoaderFailureTest : public BootLoaderTest,
                              public ::testing::WithParamInterface<FailureCase> {};

// The write count shows where the download stopped, since nothing may follow a refused frame. The
// closing frame is different: its refusal or silence leaves the result OK.
TEST_P(BootLoaderFailureTest, AFailedFrameEndsTheDownloadAtOnceButTheClosingOneCannot) {
    const FailureCase& c = GetParam();
    BootProgress progress{{}, module.get(), c.armAt, c.control};
    const unsigned before = writes();
    EXPECT_EQ(download(bootImage(10000), progress), c.ret);
    EXPECT_EQ(progress.calls, c.progress);
    EXPECT_EQ(writes() - before, c.frames);
}

// A full run of 10000 bytes takes 6 writes: opening, preparation, three data frames and closing.
// The callback gets 0 before the opening frame, so a fault armed at 0 can hit even that one. Armed
// at 81, the data fault meets the third data frame, which is write 5.
INSTANTIATE_TEST_SUITE_P(
    Faults, BootLoaderFailureTest,
    ::testing::Values(
        FailureCase{"boot-loader refuse open", 0, cosret::DEV_RUN_COMMAND_FAIL, {0}, 1},
        FailureCase{"boot-loader refuse prepare", 0, cosret::DEV_RUN_COMMAND_FAIL, {0}, 2},
        FailureCase{"boot-loader refuse data", 0, cosret::DEV_RUN_COMMAND_FAIL, {0}, 3},
        FailureCase{"boot-loader refuse data", 40, cosret::DEV_RUN_COMMAND_FAIL, {0, 40}, 4},
        FailureCase{"boot-loader refuse data", 81, cosret::DEV_RUN_COMMAND_FAIL, {0, 40, 81}, 5},
        FailureCase{"boot-loader refuse close", 0, cosret::OK, {0, 40, 81, 100}, 6},
        FailureCase{"boot-loader mute close", 0, cosret::OK, {0, 40, 81, 100}, 6}));

// Silence must stay distinguishable from a refusal, so the result may be neither OK nor
// DEV_RUN_COMMAND_FAIL. The fault is armed before the download here, and the emulator counts no
// download because the run ends at the preparation.
TEST_F(BootLoaderTest, ALostReplyEndsTheDownloadWithTheTransportsCode) {
    ASSERT_EQ(module->commands().execute("boot-loader mute prepare"), "ok");
    BootProgress progress;
    const COSAPI_RET ret = download(bootImage(5000), progress);
    EXPECT_NE(ret, cosret::OK);
    EXPECT_NE(ret, cosret::DEV_RUN_COMMAND_FAIL);
    EXPECT_EQ(progress.calls, (std::vector<unsigned long>{0}));
    EXPECT_EQ(lastDownload().downloads, 0u);
}

// Bad arguments and a missing transport are caught before the first write and before the first
// progress call, so even the initial 0 is not reported.
TEST_F(BootLoaderTest, ARefusedDownloadSendsNothing) {
    const unsigned before = writes();
    BootProgress progress;
    EXPECT_EQ(api.downloadCOS(device, &ctx, nullptr, 10ul, &BootProgress::record,
                              static_cast<void*>(&progress)),
              cosret::ARGUMENTBAD);
    DevAPI_USBRoroBootLoader detached(nullptr);
    EXPECT_EQ(
        detached.downloadFPModuleCOS(device, &ctx, bootImage(10).data(), 10, nullptr, nullptr),
        cosret::BASEAPI_INVALID);
    EXPECT_EQ(writes(), before);
    EXPECT_TRUE(progress.calls.empty());
}

TEST_F(BootLoaderTest, DeviceInformationAndPassThroughChecks) {
    // Starts nonzero to prove that the call writes the 0.
    unsigned int mask = 7;
    EXPECT_EQ(api.getSupportedDevInfo(&mask), cosret::OK);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(api.getSupportedDevInfo(nullptr), cosret::ARGUMENTBAD);

    const unsigned before = writes();
    _COSAPI_DevInfo info{};
    // No flags asked for succeeds with nothing to fetch; a flag outside the empty mask is refused.
    EXPECT_EQ(api.getDeviceInfo(device, &ctx, 0, &info), cosret::OK);
    EXPECT_EQ(api.getDeviceInfo(device, &ctx, 0x10, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.getDeviceInfo(device, &ctx, 0, nullptr), cosret::ARGUMENTBAD);
    DevAPI_USBRoroBootLoader detached(nullptr);
    EXPECT_EQ(detached.getDeviceInfo(device, &ctx, 0, &info), cosret::BASEAPI_INVALID);

    const unsigned char command[] = {0x10};
    unsigned char reply[8];
    unsigned long length = sizeof(reply);
    // The kind 3 is refused as unsupported, whereas a null command or a null length pointer gives
    // BASEAPI_INVALID. None of these calls reaches the bus.
    EXPECT_EQ(api.sendCommandEx(device, &ctx, 3u, command, 1ul, reply, &length),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.sendCommandEx(device, &ctx, 1u, nullptr, 1ul, reply, &length),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(api.sendCommand(device, &ctx, command, 1ul, reply, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(writes(), before);
}

// Needs no device: the factory builds the instance from the type alone. The transport has neither
// delay nor interrupt wait, and the other three APIs stay null. The pointers belong to the
// instance and must not be used after its release.
TEST(BootLoaderCore, TheBootLoaderTypeConnectsWithItsDeviceAPIAlone) {
    COSInstance* instance = nullptr;
    ASSERT_EQ(COSFactory::getCOSInstance(nullptr, USB_BOOTLOADER, &instance), cosret::OK);
    auto* transport = dynamic_cast<BaseAPIEx_WBFKey*>(instance->m_baseAPI);
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->m_delay, 0u);
    EXPECT_FALSE(transport->m_waitInterrupt);
    EXPECT_NE(dynamic_cast<DevAPI_USBRoroBootLoader*>(instance->m_devAPI), nullptr);
    EXPECT_EQ(instance->m_fpAPI, nullptr);
    EXPECT_EQ(instance->m_testAPI, nullptr);
    EXPECT_EQ(instance->m_authAPI, nullptr);
    COSFactory::releaseCOSInstance(instance);
}

class BootLoaderPublicTest : public cosapitest::BusTest {};

// Same path as a library user: enumerate, connect with the found element, download, disconnect.
// The 6000 bytes split into 4096 and 1904, and 4096 of 6000 rounds down to 68 percent.
TEST_F(BootLoaderPublicTest, TheLibraryDownloadsThroughAConnection) {
    emu::ModuleEmulator& loader = plug(emu::kRoroBootloader);
    const _COSAPI_ENUM_ELEMENT element =
        cosapitest::elementOf(cosapitest::enumerate(), USB_BOOTLOADER);
    ASSERT_EQ(element.nCOSType, static_cast<uint32_t>(USB_BOOTLOADER));
    const _cosDeviceContext ctx = transporttest::timeoutContext(500);
    void* handle = nullptr;
    ASSERT_EQ(COSAPI_Connect(&element, &ctx, &handle), cosret::OK);
    const std::vector<unsigned char> image = bootImage(6000);
    BootProgress progress;
    EXPECT_EQ(COSAPI_FPModule_DownloadCOS(handle, &ctx, image.data(),
                                          static_cast<unsigned long>(image.size()),
                                          &BootProgress::record, static_cast<void*>(&progress)),
              cosret::OK);
    EXPECT_EQ(progress.calls, (std::vector<unsigned long>{0, 68, 100}));
    EXPECT_EQ(COSAPI_DisConnect(handle, &ctx), cosret::OK);
    // The emulator object outlives the connection, so its record can still be read after the
    // disconnect.
    std::istringstream words(loader.commands().execute("boot-loader"));
    std::string word;
    std::string count;
    std::string frames;
    words >> word >> word >> count >> word >> frames;
    EXPECT_EQ(count, "1");
    EXPECT_EQ(frames, "80000000:4096,80001000:1904");
}

}  // namespace
