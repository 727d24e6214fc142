/*
 * Checks how a device information request turns flags into module commands and replies into the
 * fields of `_COSAPI_DevInfo`. Most cases are rows of one table: a row prepares the emulator,
 * names the flags, and gives the expected result, the number of commands and a check of the filled
 * structure. A single parameterised test runs them without connecting first. The separate tests at
 * the end cover the supported mask, null arguments and two reads that depend on a set-up, one of
 * them with late answers from an earlier user on the link.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/management/DevAPI_WBFMOCFPModule.h"
#include "tests/unit/management/ManagementTestSupport.h"

namespace {

using managementtest::ManagementTest;

using Arrange = std::function<void(emu::ModuleEmulator&)>;
using Check = std::function<void(const _COSAPI_DevInfo&)>;

// `commandsSent` counts writes to the module, so a repeated question shows up as 2 and a refusal
// ahead of the exchange as 0. `check` also runs after a failure, to show what the structure then
// holds.
struct InfoCase {
    const char* name;
    unsigned int flags;
    Arrange arrange;
    COSAPI_RET expected;
    unsigned commandsSent;
    Check check;
};

// `data` is copied into the handler, which outlives this call, and the same successful reply is
// given however often the command comes.
void replyWith(emu::ModuleEmulator& module, uint8_t command, emu::Bytes data) {
    module.core().setHandler(
        command, [data](const emu::Bytes&) { return emu::CommandResult::answer(0x00, data); });
}

// Builds a preparation step out of a change to the identity. The change is made on a copy that is
// then set back, so the fields it leaves alone keep their defaults.
Arrange identity(std::function<void(emu::ModuleIdentity&)> change) {
    return [change](emu::ModuleEmulator& module) {
        emu::ModuleIdentity id = module.identity();
        change(id);
        module.setIdentity(id);
    };
}

const Arrange kAsIs = [](emu::ModuleEmulator&) {};
const Check kNothing = [](const _COSAPI_DevInfo&) {};

bool allBytes(const uint8_t* data, size_t length, uint8_t value) {
    return std::all_of(data, data + length, [value](uint8_t b) { return b == value; });
}

// A fresh identity serves as the expected values in rows that do not change the module's own.
const emu::ModuleIdentity kDefault;

// An identity reply takes 4 version bytes, 2 slot bytes and 32 serial bytes, 38 in total. That is
// why 37 bytes are refused below, while 40 count as longer than expected.
const InfoCase kInfoCases[] = {
    {"VersionRaisedByOne", devinfo::COS_VERSION, identity([](emu::ModuleIdentity& id) {
         // The API adds one to the first version byte and leaves the others as they are: 0x00
         // becomes 0x01.
         id.version = {0x00, 0x02, 0x03, 0x04};
     }),
     cosret::OK, 1,
     [](const _COSAPI_DevInfo& info) {
         const uint8_t expected[4] = {0x01, 0x02, 0x03, 0x04};
         EXPECT_EQ(std::memcmp(info.pbCOSVersion, expected, 4), 0);
     }},
    {"VersionByteWraps", devinfo::COS_VERSION, identity([](emu::ModuleIdentity& id) {
         // 0xFF + 1 does not fit in a byte and is stored as 0x00.
         id.version = {0xFF, 0x00, 0x00, 0x01};
     }),
     cosret::OK, 1, [](const _COSAPI_DevInfo& info) { EXPECT_EQ(info.pbCOSVersion[0], 0x00); }},
    {"SerialAndSlots", devinfo::SERIAL_NUMBER | devinfo::FP_INDEX_END | devinfo::FP_START_INDEX,
     identity([](emu::ModuleIdentity& id) {
         // Two different values, so that swapping the end and the start would be noticed.
         id.slotIndexEnd = 50;
         id.slotIndexStart = 3;
     }),
     cosret::OK, 1,
     [](const _COSAPI_DevInfo& info) {
         EXPECT_EQ(std::memcmp(info.pbSerialNumber, kDefault.serialNumber.data(), 32), 0);
         EXPECT_EQ(info.dwFPIndexEnd, 50u);
         EXPECT_EQ(info.dwFPStartIndex, 3u);
         // The version arrives in the same reply, but it was not asked for and its field stays
         // zero.
         EXPECT_TRUE(allBytes(info.pbCOSVersion, 4, 0));
     }},
    {"ShortIdentityReplyRefused", devinfo::SERIAL_NUMBER,
     [](emu::ModuleEmulator& m) { replyWith(m, 0xA1, emu::Bytes(37, 0x5A)); },
     cosret::RECEIVE_DATA_INVALID, 1,
     [](const _COSAPI_DevInfo& info) { EXPECT_TRUE(allBytes(info.pbSerialNumber, 32, 0)); }},
    // A longer answer is asked again, in step, and the second answer is taken.
    {"LongerIdentityReplyAccepted", devinfo::SERIAL_NUMBER,
     [](emu::ModuleEmulator& m) { replyWith(m, 0xA1, emu::Bytes(40, 0x5A)); }, cosret::OK, 2,
     [](const _COSAPI_DevInfo& info) { EXPECT_TRUE(allBytes(info.pbSerialNumber, 32, 0x5A)); }},
    {"LongerAnswerIsNoIdentity", devinfo::SERIAL_NUMBER,
     [](emu::ModuleEmulator& m) {
         // Fetched before it is replaced, so that the second request can still get the true
         // identity.
         const emu::ModuleCore::Handler identity = m.core().handler(0xA1);
         // Shared because a `std::function` may be copied; a plain captured counter would then be
         // counted separately in the copies.
         auto asked = std::make_shared<int>(0);
         m.core().setHandler(0xA1, [identity, asked](const emu::Bytes& data) {
             // The first answer has 64 bytes instead of 38, so the API asks again. The real
             // identity follows, which makes two commands, and none of the 0x5A bytes may remain
             // in the result.
             return ++*asked == 1 ? emu::CommandResult::answer(0x00, emu::Bytes(64, 0x5A))
                                  : identity(data);
         });
     },
     cosret::OK, 2,
     [](const _COSAPI_DevInfo& info) {
         EXPECT_EQ(std::memcmp(info.pbSerialNumber, kDefault.serialNumber.data(), 32), 0);
     }},
    {"TouchCountsFromModule", devinfo::MAX_ENROLL_COUNT, kAsIs, cosret::OK, 1,
     [](const _COSAPI_DevInfo& info) {
         // One command yields a single count, which fills both the maximum and the minimum.
         EXPECT_EQ(info.dwMaxEnrollCount, kDefault.enrollTouches);
         EXPECT_EQ(info.dwMinEnrollCount, kDefault.enrollTouches);
     }},
    {"EmptyTouchCountRefused", devinfo::MIN_ENROLL_COUNT,
     [](emu::ModuleEmulator& m) { replyWith(m, 0xB7, {}); }, cosret::RECEIVE_DATA_INVALID, 1,
     kNothing},
    {"TouchCountFailureKeepsIdentity", devinfo::SERIAL_NUMBER | devinfo::MAX_ENROLL_COUNT,
     [](emu::ModuleEmulator& m) {
         // The identity is read first and succeeds, then the touch count fails. The call returns
         // the error, yet the serial number already stored stays in the structure.
         m.core().setHandler(0xB7,
                             [](const emu::Bytes&) { return emu::CommandResult::answer(0xF2); });
     },
     cosret::DEV_FP_COMMON_ERROR, 2,
     [](const _COSAPI_DevInfo& info) {
         EXPECT_EQ(std::memcmp(info.pbSerialNumber, kDefault.serialNumber.data(), 32), 0);
     }},
    {"ProductIdFromFeatureTableBeforeSetUp", devinfo::PRODUCT_ID, kAsIs, cosret::OK, 0,
     [](const _COSAPI_DevInfo& info) { EXPECT_EQ(info.dwProductID, 0xFFFFu); }},
    {"VersionText127Accepted", devinfo::FIRMWARE_VERSION,
     identity([](emu::ModuleIdentity& id) { id.versionText = std::string(127, 'v'); }), cosret::OK,
     1,
     [](const _COSAPI_DevInfo& info) {
         // 127 characters are accepted; the next row refuses 128.
         EXPECT_EQ(std::string(info.szFirmwareVersion), std::string(127, 'v'));
     }},
    {"VersionText128Refused", devinfo::FIRMWARE_VERSION,
     identity([](emu::ModuleIdentity& id) { id.versionText = std::string(128, 'v'); }),
     cosret::RECEIVE_DATA_INVALID, 1, kNothing},
    {"ChipIdPadded", devinfo::CHIP_ID,
     identity([](emu::ModuleIdentity& id) { id.chipId = emu::Bytes(20, 0x11); }), cosret::OK, 1,
     [](const _COSAPI_DevInfo& info) {
         // The field has 32 bytes: 20 come from the module and the remaining 12 are filled with
         // 0xFF. An empty ID is therefore padding throughout, and 33 bytes are refused.
         EXPECT_TRUE(allBytes(info.pbChipID, 20, 0x11));
         EXPECT_TRUE(allBytes(info.pbChipID + 20, 12, 0xFF));
     }},
    {"EmptyChipIdAllPadding", devinfo::CHIP_ID,
     identity([](emu::ModuleIdentity& id) { id.chipId.clear(); }), cosret::OK, 1,
     [](const _COSAPI_DevInfo& info) { EXPECT_TRUE(allBytes(info.pbChipID, 32, 0xFF)); }},
    {"ChipId33Refused", devinfo::CHIP_ID,
     identity([](emu::ModuleIdentity& id) { id.chipId = emu::Bytes(33, 0x11); }),
     cosret::RECEIVE_DATA_INVALID, 1, kNothing},
    {"CosTypeFlagNotOffered", devinfo::COS_TYPE, kAsIs, cosret::NOT_SUPPORTED, 0, kNothing},
    {"UnknownFlagNotOffered", devinfo::SERIAL_NUMBER | devinfo::DISK_TEXT, kAsIs,
     cosret::NOT_SUPPORTED, 0, kNothing},
    {"NoFlagsNothingSent", 0, kAsIs, cosret::OK, 0, kNothing},
};

class DeviceInfoTable : public ManagementTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(DeviceInfoTable, FillsOrRefuses) {
    const InfoCase& c = GetParam();
    // Comes before the write count is taken, so that preparing the module cannot add to the
    // commands counted.
    c.arrange(*module);
    // No set-up has been made, which is why the product ID row expects the fixed 0xFFFF and no
    // command.
    DevAPI_WBFMOCFPModulePure api(&transport);
    // Zeroed, so that the checks can recognise a field that was not written.
    _COSAPI_DevInfo info{};
    const unsigned before = writes();
    EXPECT_EQ(api.getDeviceInfo(device, &ctx, c.flags, &info), c.expected);
    EXPECT_EQ(writes() - before, c.commandsSent);
    c.check(info);
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Flags, DeviceInfoTable, ::testing::ValuesIn(kInfoCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManagementTest, SupportedMaskAndNullArguments) {
    DevAPI_WBFMOCFPModulePure api(&transport);
    unsigned int mask = 0;
    EXPECT_EQ(api.getSupportedDevInfo(nullptr), cosret::ARGUMENTBAD);
    ASSERT_EQ(api.getSupportedDevInfo(&mask), cosret::OK);
    // Nine bits are set, as many as the kinds of information that the table requests without
    // getting NOT_SUPPORTED.
    EXPECT_EQ(mask, 0x369818u);
    EXPECT_EQ(api.getDeviceInfo(device, &ctx, devinfo::SERIAL_NUMBER, nullptr),
              cosret::ARGUMENTBAD);
    DevAPI_WBFMOCFPModulePure orphan(nullptr);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(orphan.getDeviceInfo(device, &ctx, devinfo::SERIAL_NUMBER, &info),
              cosret::BASEAPI_INVALID);
}

// An earlier user had the module sign and went; the signature comes only once the module
// reads the set-up's identity command, before the identity's own answer, which comes once
// it reads another. The longer answer is asked again, after the module's check has read
// the identity's first answer away, and the channel's IV read gets its own answer.
TEST_F(ManagementTest, AStaleSignatureForTheIdentityIsCheckedPastBeforeItIsAskedAgain) {
    constexpr uint8_t kIdentity = 0xA1;
    constexpr uint8_t kCheck = 0xB4;
    constexpr uint8_t kChannelIv = 0xB1;
    // Keeps back the answer to the earlier user's signing, so that it reaches the link during the
    // set-up.
    module->holdReply(1, kCheck);
    {
        // The earlier user has a transport of its own, gone at the end of this block before the
        // set-up begins. It sends and does not read its answer.
        BaseAPIEx_WBFKey earlier;
        const unsigned char digest[32] = {0x5A};
        transporttest::Exchange sign(kCheck, digest, sizeof(digest));
        ASSERT_EQ(earlier.sendOutput(device, &ctx, nullptr, nullptr, &sign.param, &sign.command),
                  cosret::OK);
    }
    // Also keeps back the first identity answer, so the signature is what the set-up reads in its
    // place.
    module->holdReply(1, kIdentity);
    std::vector<uint8_t> read;
    for (const uint8_t command : {kIdentity, kCheck, kChannelIv}) {
        // Wraps the module's own handler: the order of commands is noted and the real answer is
        // still given.
        const emu::ModuleCore::Handler own = module->core().handler(command);
        module->core().setHandler(command, [&read, own, command](const emu::Bytes& data) {
            read.push_back(command);
            return own(data);
        });
    }
    // Installed before the set-up, as this is the check that has to run when the identity's answer
    // looks wrong.
    transporttest::installModuleCheck(transport);
    DevAPI_WBFMOCFPModule api(&transport, USB_MOC_TR560);
    ASSERT_EQ(api.initdevice(device, &ctx, nullptr, 0), cosret::OK);
    // The identity is asked for, the signature arrives instead, the check clears the late answer
    // away, the identity is asked for again, and then the IV is read.
    EXPECT_EQ(read, (std::vector<uint8_t>{kIdentity, kCheck, kIdentity, kChannelIv}));
    const emu::ModuleIdentity identity = module->identity();
    // The IV comes last, so an answer still out of step would show up here as wrong bytes or a
    // wrong length.
    ASSERT_EQ(transport.m_cryptParam.m_ivLen, identity.channelIv.size());
    EXPECT_EQ(std::memcmp(transport.m_cryptParam.m_iv.get(), identity.channelIv.data(),
                          identity.channelIv.size()),
              0);
    // Both held replies must have been used up, or the sequence above was not the one meant.
    EXPECT_EQ(module->pendingFaults(), "");
}

TEST_F(ManagementTest, ProductIdAsksTheModuleOnceItSaysItCan) {
    DevAPI_WBFMOCFPModule api(&transport, USB_MOC_TR560);
    // The set-up brings the feature table that allows the question; without it the table's row
    // gets 0xFFFF and nothing is sent.
    ASSERT_EQ(api.initdevice(device, &ctx, nullptr, 0), cosret::OK);
    _COSAPI_DevInfo info{};
    ASSERT_EQ(api.getDeviceInfo(device, &ctx, devinfo::PRODUCT_ID, &info), cosret::OK);
    EXPECT_EQ(info.dwProductID, module->identity().productId);
    // 0xA7 is sent once, for this read, so the product ID is the module's own answer and not the
    // fixed value.
    EXPECT_EQ(module->commandCount(0xA7), 1u);
}

}  // namespace
