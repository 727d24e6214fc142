/*
 * Exercises the firmware loader API against an emulated module that has been switched into its
 * loader, from device queries and image updates down to single loader commands. An update is a
 * start, then 4,096-byte blocks that each carry a checksum, then the closing commands; the
 * emulator records sums, bad sums and finished updates, and the tests compare that record with
 * what the API returned. The fixture switches and connects the module before each of its tests.
 * Faults are armed through the progress callback or through the emulator's control lines. The last
 * test checks what the loader core builds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "COSAPI/api/FPAPI.h"
#include "COSAPI/api/TestAPI.h"
#include "COSAPI/cores/WBFFPLoader2Core.h"
#include "COSAPI/management/DevAPI_WBFFPLoader2.h"
#include "COSAPI/management/WBFFirmwareImageLayout.h"
#include "tests/unit/management/LoaderTestSupport.h"

namespace {

using loadertest::loaderRecord;

constexpr uint8_t kLoader2BulkOut = 0x01;

struct Loader2Progress {
    std::vector<unsigned long> calls;
    emu::ModuleEmulator* failAt2ndBlock = nullptr;

    // Static, so that it can serve as a plain callback; user carries the object back in.
    static void record(void* user, unsigned long percent) {
        auto* self = static_cast<Loader2Progress*>(user);
        self->calls.push_back(percent);
        // The reply to the block sent next comes back with a damaged status word.
        if (self->failAt2ndBlock != nullptr && self->calls.size() == 2) {
            self->failAt2ndBlock->corruptReplyCrc(1);
        }
    }
};

// Fills the image with a pattern that changes from byte to byte: 3, 10, 17 and so on, modulo 256.
// It repeats after 256 bytes, so a full 4,096-byte block holds every value 16 times and sums to
// 522,240, of which a 16-bit checksum keeps 0xF800.
std::vector<unsigned char> loader2Image(size_t length) {
    std::vector<unsigned char> image(length);
    for (size_t i = 0; i < length; ++i) {
        image[i] = static_cast<unsigned char>(i * 7 + 3);
    }
    return image;
}

unsigned blockSum(const unsigned char* data, size_t length) {
    return std::accumulate(data, data + length, 0u) & 0xFFFFu;
}

// Gives each test a connected module that is already in its loader, and an API on a transport of
// its own. Calls go through api, or through loaderCommand() when a test needs a step that a normal
// update would not send, such as a block with a wrong sum.
class LoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        usbemu::EmulatedBus::instance().unplugAll();
        module = std::make_unique<emu::ModuleEmulator>();
        ASSERT_TRUE(loadertest::switchToLoader(*module));
        device = transporttest::connectOnlyDevice();
        ASSERT_NE(device, nullptr);
        api = std::make_unique<DevAPI_WBFFPLoader2>(&transport);
    }
    void TearDown() override {
        // device is null when SetUp stopped early or a test has already closed its handle;
        // otherwise the handle is closed while the module behind it still exists.
        if (device != nullptr) {
            DeviceIo_DisConnect_Ex(device, nullptr);
        }
        module.reset();
        usbemu::EmulatedBus::instance().unplugAll();
    }
    // One loader command, with a block's data when given; its status word.
    unsigned loaderCommand(unsigned char ins, unsigned char p1,
                           const std::vector<unsigned char>& data = {}) {
        CmdSet_UKeyEx2 command;
        CmdSet_UKeyEx2 reply;
        ProtocalParam_WBFKey param;
        if (data.empty()) {
            command.compose(0x00, ins, p1, 0x00, 0);
        } else {
            command.compose(0x00, ins, p1, 0x00, data.data(),
                            static_cast<unsigned long>(data.size()));
        }
        reply.resetInData();
        // EXPECT rather than ASSERT, because the fatal form returns without a value and would not
        // compile in a function that returns one.
        EXPECT_EQ(transport.sendCommand(device, &ctx, nullptr, nullptr, &param, &command, &reply),
                  cosret::OK);
        return reply.m_sw;
    }

    // A block of 4,096 bytes of 0x01 (they sum to 0x1000), sent with `sum`.
    static std::vector<unsigned char> block(unsigned sum) {
        std::vector<unsigned char> data(4098, 0x01);
        // The checksum follows the data with its high byte first: 0x1000 becomes 0x10 and 0x00 at
        // offsets 4096 and 4097.
        data[4096] = static_cast<unsigned char>(sum >> 8);
        data[4097] = static_cast<unsigned char>(sum);
        return data;
    }

    unsigned writes() {
        return usbemu::EmulatedBus::instance().stats(module->deviceId()).transfers[kLoader2BulkOut];
    }

    std::unique_ptr<emu::ModuleEmulator> module;
    DeviceIoHandle* device = nullptr;
    BaseAPIEx_WBFKey transport{1};
    std::unique_ptr<DevAPI_WBFFPLoader2> api;
    _cosDeviceContext ctx = transporttest::timeoutContext(1000);
};

TEST_F(LoaderTest, DeviceInformationOffersSerialNumberAndVersionOnly) {
    unsigned int mask = 0;
    ASSERT_EQ(api->getSupportedDevInfo(&mask), cosret::OK);
    EXPECT_EQ(mask, 0x18u);
    EXPECT_EQ(api->getSupportedDevInfo(nullptr), cosret::ARGUMENTBAD);

    _COSAPI_DevInfo info{};
    const unsigned before = writes();
    EXPECT_EQ(api->getDeviceInfo(device, &ctx, 0x8000, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(writes(), before);

    // The fill of 0xAA makes stale bytes visible: the zero expected at index 9 can then only come
    // from the call.
    std::memset(info.pbSerialNumber, 0xAA, sizeof(info.pbSerialNumber));
    ASSERT_EQ(api->getDeviceInfo(device, &ctx, 0x18, &info), cosret::OK);
    EXPECT_EQ(writes(), before + 2);
    const emu::ModuleIdentity id = module->identity();
    EXPECT_EQ(std::memcmp(info.pbSerialNumber, id.serialNumber.data(), 9), 0);
    EXPECT_EQ(info.pbSerialNumber[9], 0);  // cleared past the nine bytes taken
    EXPECT_EQ(std::memcmp(info.pbCOSVersion, id.version.data(), 4), 0);
}

struct UpdateCase {
    size_t length;
    std::vector<unsigned long> progress;
    unsigned blocks;
};

class LoaderUpdateTest : public LoaderTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(LoaderUpdateTest, BlocksSumsAndProgress) {
    const UpdateCase& c = GetParam();
    const std::vector<unsigned char> image = loader2Image(c.length);
    Loader2Progress progress;
    ASSERT_EQ(api->updateCOS(device, &ctx, image.data(), static_cast<unsigned long>(image.size()),
                             &Loader2Progress::record, static_cast<void*>(&progress), 1),
              cosret::OK);
    EXPECT_EQ(progress.calls, c.progress);

    const loadertest::LoaderRecord record = loaderRecord(*module);
    EXPECT_EQ(record.updates, 1u);
    EXPECT_EQ(record.badSums, 0u);
    ASSERT_EQ(record.sums.size(), c.blocks);
    for (size_t b = 0; b < c.blocks; ++b) {
        // Rebuilds each block as the loader should receive it, with 0xFF after the end of the
        // image. For 5,000 bytes the second block takes 904 image bytes and 3,192 bytes of fill,
        // and the fill counts in the sum.
        std::vector<unsigned char> block(4096, 0xFF);
        const size_t take = std::min<size_t>(4096, c.length - b * 4096);
        std::memcpy(block.data(), image.data() + b * 4096, take);
        EXPECT_EQ(record.sums[b], blockSum(block.data(), block.size())) << "block " << b;
    }
}

// Progress is the whole percent of image bytes sent, rounded down: 4,096 of 12,288 gives 33, 8,192
// gives 66, and 4,096 of 5,000 gives 81. An empty image sends no block but still counts as an
// update and reports 100 alone.
INSTANTIATE_TEST_SUITE_P(Images, LoaderUpdateTest,
                         ::testing::Values(UpdateCase{0, {100}, 0},
                                           UpdateCase{3 * 4096, {0, 33, 66, 100}, 3},
                                           UpdateCase{5000, {0, 81, 100}, 2}));

TEST_F(LoaderTest, UpdateStopsAtTheFirstFailureWithoutFurtherProgress) {
    const std::vector<unsigned char> image = loader2Image(3 * 4096);
    Loader2Progress progress;
    progress.failAt2ndBlock = module.get();
    EXPECT_NE(api->updateCOS(device, &ctx, image.data(), static_cast<unsigned long>(image.size()),
                             &Loader2Progress::record, static_cast<void*>(&progress), 1),
              cosret::OK);
    EXPECT_EQ(progress.calls, (std::vector<unsigned long>{0, 33}));
    EXPECT_EQ(loaderRecord(*module).updates, 0u);
    EXPECT_FALSE(module->identity().versionText.empty());
}

TEST_F(LoaderTest, RefusedArgumentsSendNothing) {
    const unsigned char byte = 0;
    const unsigned before = writes();
    // Type 1 is the one the other tests use with success; its neighbours on both sides must be
    // refused before any write.
    for (int type : {0, 2}) {
        EXPECT_EQ(api->updateCOS(device, &ctx, &byte, 1ul, COSAPI_ProgressCallback{nullptr},
                                 static_cast<void*>(nullptr), type),
                  cosret::ARGUMENTBAD);
    }
    EXPECT_EQ(api->updateFPModuleCOS(device, &ctx, nullptr, 10, nullptr, nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(writes(), before);
    DevAPI_WBFFPLoader2 detached(nullptr);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(detached.getDeviceInfo(device, &ctx, 0x10, &info), cosret::BASEAPI_INVALID);
    EXPECT_EQ(detached.clearLoaderCOS(device, &ctx), cosret::BASEAPI_INVALID);
}

TEST_F(LoaderTest, WrongBlockSumIsRefusedByTheLoader) {
    EXPECT_EQ(loaderCommand(0x32, 0x00), 0x9000u);
    EXPECT_NE(RecvParser_SKF::receiveData2COSRet(loaderCommand(0x32, 0x01, block(0x1001))),
              cosret::OK);
    EXPECT_EQ(loaderRecord(*module).badSums, 1u);
}

TEST_F(LoaderTest, FinishedUpdateRestartsTheModuleWithTheImagesVersion) {
    std::vector<unsigned char> image = loader2Image(5000);
    std::memcpy(image.data(), wbf_image::kMarker, sizeof(wbf_image::kMarker));
    // The version field still holds the image pattern; clearing it first makes the 11 characters
    // written next end in zeros.
    std::memset(image.data() + wbf_image::kVersionOffset, 0, wbf_image::kVersionSize);
    std::memcpy(image.data() + wbf_image::kVersionOffset, "V3.1.69_01|", 11);
    ASSERT_EQ(api->updateFPModuleCOS(device, &ctx, image.data(),
                                     static_cast<unsigned long>(image.size()), nullptr, nullptr),
              cosret::OK);
    // The restart may finish after the call that triggered it has returned, so the test polls
    // instead of checking once.
    ASSERT_TRUE(usbtest::eventually([&] { return !module->inLoader(); }));
    const emu::ModuleIdentity id = module->identity();
    EXPECT_EQ(id.versionText, "V3.1.69_01|");
    EXPECT_EQ(id.usb.productId, emu::kCommon80Module.productId);
}

TEST_F(LoaderTest, RefusedBlockEndsEveryUpdateUntilTheFaultEnds) {
    const std::vector<unsigned char> image = loader2Image(3 * 4096);
    const auto update = [&](Loader2Progress& progress) {
        return api->updateCOS(device, &ctx, image.data(), static_cast<unsigned long>(image.size()),
                              &Loader2Progress::record, static_cast<void*>(&progress), 1);
    };
    ASSERT_EQ(module->commands().execute("loader refuse 2"), "ok");
    // The fault stays armed, so both runs stop at block two. Finding one sum again in the second
    // run also shows that the record starts afresh with each update.
    for (int run = 0; run < 2; ++run) {
        Loader2Progress progress;
        EXPECT_EQ(update(progress), cosret::DEV_STORAGE_ERROR);
        EXPECT_EQ(progress.calls, (std::vector<unsigned long>{0, 33}));
        const loadertest::LoaderRecord record = loaderRecord(*module);
        EXPECT_EQ(record.updates, 0u);
        EXPECT_EQ(record.sums.size(), 1u);
        EXPECT_EQ(record.badSums, 0u);
    }
    ASSERT_EQ(module->commands().execute("loader refuse off"), "ok");
    Loader2Progress progress;
    EXPECT_EQ(update(progress), cosret::OK);
    EXPECT_EQ(loaderRecord(*module).updates, 1u);
}

// A block the loader refuses (a failed write, a wrong sum) ends the update: what a host
// sends after it, with the fault gone, is refused until the update starts again, and the
// close installs nothing.
struct EndedUpdateCase {
    const char* name;
    const char* arm;   // control line before the update, or null
    const char* lift;  // control line after the ending block, or null
    unsigned sum;      // sent with the second block
};

// GoogleTest finds this by argument type and prints the case name in place of the object's raw
// bytes.
void PrintTo(const EndedUpdateCase& c, std::ostream* os) {
    *os << c.name;
}

class LoaderEndedUpdateTest : public LoaderTest,
                              public ::testing::WithParamInterface<EndedUpdateCase> {};

TEST_P(LoaderEndedUpdateTest, TakesNoBlockAfterTheOneThatEndedIt) {
    const EndedUpdateCase& c = GetParam();
    if (c.arm != nullptr) {
        ASSERT_EQ(module->commands().execute(c.arm), "ok");
    }
    // The steps are sent by hand: 0x00 starts the update and 0x01 carries a block. The first block
    // is good, the second one ends the update.
    EXPECT_EQ(loaderCommand(0x32, 0x00), 0x9000u);
    EXPECT_EQ(loaderCommand(0x32, 0x01, block(0x1000)), 0x9000u);
    EXPECT_NE(loaderCommand(0x32, 0x01, block(c.sum)), 0x9000u);
    if (c.lift != nullptr) {
        ASSERT_EQ(module->commands().execute(c.lift), "ok");
    }
    // This block is correct and the fault is lifted, so 0x6985 comes from the ended update and not
    // from the block.
    EXPECT_EQ(loaderCommand(0x32, 0x01, block(0x1000)), 0x6985u);
    EXPECT_EQ(loaderCommand(0x32, 0x02), 0x6985u);
    // This command is still accepted, so its 0x9000 does not mean that an image was installed; the
    // record and the module staying in its loader show that none was.
    EXPECT_EQ(loaderCommand(0x33, 0x00), 0x9000u);
    const loadertest::LoaderRecord record = loaderRecord(*module);
    EXPECT_EQ(record.updates, 0u);
    EXPECT_EQ(record.sums.size(), 1u);
    EXPECT_TRUE(module->inLoader());
}

INSTANTIATE_TEST_SUITE_P(Endings, LoaderEndedUpdateTest,
                         ::testing::Values(EndedUpdateCase{"refused write", "loader refuse 2",
                                                           "loader refuse off", 0x1000},
                                           EndedUpdateCase{"wrong sum", nullptr, nullptr, 0x1001}));

TEST_F(LoaderTest, ModuleThatLosesPowerAtABlockComesBackInItsLoader) {
    const std::vector<unsigned char> image = loader2Image(3 * 4096);
    const auto update = [&] {
        return api->updateFPModuleCOS(device, &ctx, image.data(),
                                      static_cast<unsigned long>(image.size()), nullptr, nullptr);
    };
    ASSERT_EQ(module->commands().execute("loader unplug 3"), "ok");
    EXPECT_NE(update(), cosret::OK);
    EXPECT_EQ(loaderRecord(*module).sums.size(), 2u);
    // The old handle belongs to the vanished device; clearing the pointer keeps TearDown from
    // closing it a second time.
    DeviceIo_DisConnect_Ex(device, nullptr);
    device = nullptr;
    EXPECT_EQ(transporttest::connectOnlyDevice(), nullptr);

    module->plug();
    EXPECT_TRUE(module->inLoader());
    device = transporttest::connectOnlyDevice();
    ASSERT_NE(device, nullptr);
    // The power went once: the next update comes through.
    EXPECT_EQ(update(), cosret::OK);
    EXPECT_EQ(loaderRecord(*module).updates, 1u);
}

TEST_F(LoaderTest, FaultVerbsRefuseWhatTheyCannotRead) {
    // A missing, zero, non-numeric or overlong block, off given to the wrong verb, and an unknown
    // verb all get the same usage text.
    for (const char* line : {"loader refuse", "loader refuse 0", "loader refuse x",
                             "loader unplug off", "loader unplug 123456", "loader mute 2"}) {
        EXPECT_EQ(module->commands().execute(line),
                  "error usage: loader [refuse <block>|off | unplug <block>]")
            << line;
    }
}

TEST_F(LoaderTest, PassThroughFollowsTheSizeRule) {
    const unsigned char readVersion[] = {0x00, 0x31, 0x00, 0x00, 0x00, 0x00};
    unsigned long length = 0;
    ASSERT_EQ(api->sendCommandEx(device, &ctx, CMDSET_TYPE_BINSTREAM, readVersion,
                                 static_cast<unsigned long>(sizeof(readVersion)),
                                 static_cast<unsigned char*>(nullptr), &length),
              cosret::OK);
    EXPECT_EQ(length, 6ul);  // four version bytes and the status word
    unsigned char reply[8] = {};
    // One short of the 6 bytes needed: the call fails and does not write the needed size back.
    length = 5;
    EXPECT_EQ(api->sendCommandEx(device, &ctx, CMDSET_TYPE_BINSTREAM, readVersion,
                                 static_cast<unsigned long>(sizeof(readVersion)), reply, &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 5ul);
    length = sizeof(reply);
    ASSERT_EQ(api->sendCommandEx(device, &ctx, CMDSET_TYPE_BINSTREAM, readVersion,
                                 static_cast<unsigned long>(sizeof(readVersion)), reply, &length),
              cosret::OK);
    EXPECT_EQ(reply[4], 0x90);
    EXPECT_EQ(api->sendCommandEx(device, &ctx, CMDSET_TYPE_BINSTREAM,
                                 static_cast<const unsigned char*>(nullptr), 0ul, reply, &length),
              cosret::BASEAPI_INVALID);
}

}  // namespace

namespace {

TEST(LoaderCore, BuildsThePausingTransportAndTheLoaderApiOnly) {
    WBFFPLoader2Core core(static_cast<_COSAPI_COSTYPE>(0xB9));
    BaseAPIEx* transport = nullptr;
    ASSERT_EQ(core.getBaseAPI(&transport), cosret::OK);
    // The core hands out objects that the caller must delete, so each goes into a unique_ptr as
    // soon as its getter has succeeded.
    std::unique_ptr<BaseAPIEx> ownedTransport(transport);
    auto* usb = dynamic_cast<BaseAPIEx_WBFKey*>(transport);
    ASSERT_NE(usb, nullptr);
    EXPECT_EQ(usb->m_delay, 1u);
    DevAPI* dev = nullptr;
    ASSERT_EQ(core.getDevAPI(&dev), cosret::OK);
    std::unique_ptr<DevAPI> ownedDev(dev);
    EXPECT_NE(dynamic_cast<DevAPI_WBFFPLoader2*>(dev), nullptr);
    // Dummy non-null values, never dereferenced: they prove that both getters write null and still
    // return OK for an API this core does not have.
    FPAPI* fp = reinterpret_cast<FPAPI*>(1);
    TestAPI* test = reinterpret_cast<TestAPI*>(1);
    EXPECT_EQ(core.getFPAPI(&fp), cosret::OK);
    EXPECT_EQ(core.getTestAPI(&test), cosret::OK);
    EXPECT_EQ(fp, nullptr);
    EXPECT_EQ(test, nullptr);
}

}  // namespace
