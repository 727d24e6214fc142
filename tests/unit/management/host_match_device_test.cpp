/*
 * Runs one set of checks over five host-match module families, then tests points where single
 * families differ. Each table row carries a factory for the family's full API class and the values
 * expected from it; the parameterized fixture builds the API from that row on the transport
 * inherited from ManagementTest. The later tests build their own API objects, partly to compare
 * the raw-access classes with one another, and the last two check how capture-only set-up
 * authenticates the module.
 */
#include <gtest/gtest.h>

#include <memory>

#include "COSAPI/management/DevAPI_WBFMOH160FPModule.h"
#include "COSAPI/management/DevAPI_WBFMOH96FPModule.h"
#include "COSAPI/management/DevAPI_WBFMOHFPModule.h"
#include "COSAPI/management/DevAPI_WBFMOHG3FPModule.h"
#include "COSAPI/management/DevAPI_WBFMOSFPModule.h"
#include "tests/unit/management/ManagementTestSupport.h"

namespace {

using managementtest::kBulkIn;
using managementtest::ManagementTest;

// One row per family. The supported mask is compared for equality, not as a subset, and
// secondLoaderForm says whether toLoader accepts form 3 as well as form 1.
struct HostMatchFamily {
    const char* name;
    std::function<std::unique_ptr<WBFHostMatchDevAPI>(BaseAPIEx_WBFKey*)> full;
    unsigned int supported;
    uint32_t maxEnrollCount;
    uint32_t minEnrollCount;
    bool secondLoaderForm;
};

const HostMatchFamily kFamilies[] = {
    {"MOH160",
     [](BaseAPIEx_WBFKey* t) {
         return std::make_unique<DevAPI_WBFMOH160FPModule>(t, USB_MOH_TR560);
     },
     0x169818, 10, 8, false},
    {"MOH96",
     [](BaseAPIEx_WBFKey* t) {
         return std::make_unique<DevAPI_WBFMOH96FPModule>(t, USB_MOH_TR560);
     },
     0x169818, 12, 12, false},
    {"MOH",
     [](BaseAPIEx_WBFKey* t) { return std::make_unique<DevAPI_WBFMOHFPModule>(t, USB_MOH_TR560); },
     0x169818, 16, 15, false},
    {"MOHG3",
     [](BaseAPIEx_WBFKey* t) {
         // This class takes its two enroll counts from the caller, so the 16s passed here are the
         // ones expected back in the next line; the mask there adds 0x200000 to the one the other
         // rows share.
         return std::make_unique<DevAPI_WBFMOHG3FPModule>(t, USB_MOH_TR560, 16, 16);
     },
     0x369818, 16, 16, true},
    {"MOS",
     [](BaseAPIEx_WBFKey* t) { return std::make_unique<DevAPI_WBFMOSFPModule>(t, USB_MOS_GAVRIN); },
     0x169818, 6, 6, false},
};

class HostMatchFamilies : public ManagementTest,
                          public ::testing::WithParamInterface<HostMatchFamily> {
  protected:
    // GetParam() is usable here because the framework sets the parameter before it constructs the
    // fixture, and transport, a base-class member, already exists by then.
    std::unique_ptr<WBFHostMatchDevAPI> api = GetParam().full(&transport);
};

TEST_P(HostMatchFamilies, FixedSlotsAndCountsWithoutCommands) {
    unsigned int mask = 0;
    ASSERT_EQ(api->getSupportedDevInfo(&mask), cosret::OK);
    EXPECT_EQ(mask, GetParam().supported);
    _COSAPI_DevInfo info{};
    // 0x120000 asks for the two enroll counts alone; they are fixed per family, so no write may
    // reach the module.
    ASSERT_EQ(api->getDeviceInfo(device, &ctx, 0x120000, &info), cosret::OK);
    EXPECT_EQ(info.dwMaxEnrollCount, GetParam().maxEnrollCount);
    EXPECT_EQ(info.dwMinEnrollCount, GetParam().minEnrollCount);
    EXPECT_EQ(writes(), 0u);
    // The slot range is the same for every family, 0 to 1000, yet asking for it costs one identity
    // command.
    ASSERT_EQ(
        api->getDeviceInfo(device, &ctx, devinfo::FP_INDEX_END | devinfo::FP_START_INDEX, &info),
        cosret::OK);
    EXPECT_EQ(info.dwFPIndexEnd, 1000u);
    EXPECT_EQ(info.dwFPStartIndex, 0u);
    EXPECT_EQ(module->commandCount(0xA1), 1u);
}

TEST_P(HostMatchFamilies, SlotFlagsStillNeedAFullIdentityReply) {
    // A reply of 20 bytes with a good status is too short to count as an identity, so the slot
    // query fails rather than fall back on fixed values.
    answer(0xA1, 0x00, emu::Bytes(20, 0));
    _COSAPI_DevInfo info{};
    EXPECT_EQ(api->getDeviceInfo(device, &ctx, devinfo::FP_INDEX_END, &info),
              cosret::RECEIVE_DATA_INVALID);
}

TEST_P(HostMatchFamilies, ChipIdOnlyWhereOffered) {
    _COSAPI_DevInfo info{};
    const COSAPI_RET ret = api->getDeviceInfo(device, &ctx, devinfo::CHIP_ID, &info);
    if ((GetParam().supported & devinfo::CHIP_ID) != 0) {
        EXPECT_EQ(ret, cosret::OK);
    } else {
        EXPECT_EQ(ret, cosret::NOT_SUPPORTED);
        EXPECT_EQ(writes(), 0u);
    }
}

TEST_P(HostMatchFamilies, SetUpReadsIdentityAndIvWithoutDrain) {
    ASSERT_EQ(api->initdevice(device, &ctx, nullptr, 0), cosret::OK);
    EXPECT_EQ(module->commandCount(0xA1), 1u);
    EXPECT_EQ(module->commandCount(0xB1), 1u);
    EXPECT_NE(transport.m_feature, nullptr);
    const auto iv = module->identity().channelIv;
    EXPECT_EQ(std::memcmp(transport.m_cryptParam.m_iv.get(), iv.data(), iv.size()), 0);
}

TEST_P(HostMatchFamilies, ToLoaderForms) {
    std::vector<emu::Bytes> seen;
    record(0xFD, seen);
    EXPECT_EQ(api->toLoader(device, &ctx, 0UL, 0UL, 1), cosret::OK);
    EXPECT_EQ(api->toLoader(device, &ctx, 0UL, 0UL, 2), cosret::ARGUMENTBAD);
    const COSAPI_RET second = api->toLoader(device, &ctx, 0UL, 0UL, 3);
    // The whole record is compared, so a form that was refused is also shown to have sent nothing.
    std::vector<emu::Bytes> expected{
        emu::Bytes(wbf_family::kToLoaderGuard, wbf_family::kToLoaderGuard + 4)};
    if (GetParam().secondLoaderForm) {
        EXPECT_EQ(second, cosret::OK);
        expected.emplace_back(wbf_family::kToLoaderGuardV2, wbf_family::kToLoaderGuardV2 + 4);
    } else {
        EXPECT_EQ(second, cosret::ARGUMENTBAD);
    }
    EXPECT_EQ(seen, expected);
}

TEST_P(HostMatchFamilies, BrokenLinkAfterToLoaderIsAFailure) {
    // The module accepts the command itself, so the failure reported below comes from the broken
    // reads.
    answer(0xFD, 0x00);
    // Each of the four attempts fails the read of what waits and the read of its reply.
    usbemu::EmulatedBus::instance().failTransfers(module->deviceId(), kBulkIn,
                                                  usbemu::TransferFault::Failed, 8);
    EXPECT_EQ(api->fpModuleToLoader(device, &ctx), cosret::COMMUNICATE_FAIL);
}

TEST_P(HostMatchFamilies, NoSelectiveSuspend) {
    EXPECT_EQ(api->setUSBSelectiveSuspend(device, &ctx, 5000), cosret::NOT_SUPPORTED);
}

TEST_P(HostMatchFamilies, SigningVerifiesWithTheFamilyKey) {
    unsigned char challenge[32] = {1, 2, 3};
    unsigned char signature[64];
    unsigned long length = sizeof(signature);
    ASSERT_EQ(api->signWithSM2(device, &ctx, challenge, 32, signature, &length), cosret::OK);
    EXPECT_TRUE(managementtest::verifiesWithFamilyKey(challenge, signature, length));
}

// The row's name becomes part of the test name, so it must be unique in the table and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Families, HostMatchFamilies, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManagementTest, MOH96AsksForTheProductIdWhateverTheFeatureTable) {
    DevAPI_WBFMOH96FPModulePure api(&transport);
    _COSAPI_DevInfo info{};
    ASSERT_EQ(api.getDeviceInfo(device, &ctx, devinfo::PRODUCT_ID, &info), cosret::OK);
    EXPECT_EQ(info.dwProductID, module->identity().productId);
    EXPECT_EQ(module->commandCount(0xA7), 1u);
    // info still holds the module's product id from the first query, so 0xFFFF shows that this
    // class wrote a fixed value, and the unchanged command count shows that it did so without
    // asking.
    DevAPI_WBFMOH160FPModulePure other(&transport);
    ASSERT_EQ(other.getDeviceInfo(device, &ctx, devinfo::PRODUCT_ID, &info), cosret::OK);
    EXPECT_EQ(info.dwProductID, 0xFFFFu);
    EXPECT_EQ(module->commandCount(0xA7), 1u);
}

TEST_F(ManagementTest, RawClassesOfferWhatTheirFamilyOffers) {
    DevAPI_WBFMOH160FPModulePure moh(&transport);
    DevAPI_WBFMOSFPModulePure mos(&transport, USB_MOS_GAVRIN);
    unsigned char challenge[32] = {};
    unsigned long length = 64;
    EXPECT_EQ(moh.signWithSM2(device, &ctx, challenge, 32, nullptr, &length),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(moh.formatDevice(device, &ctx, 0, nullptr, 0), cosret::NOT_SUPPORTED);
    // Set-up of the raw class succeeds without a single write, unlike the full class, which reads
    // identity and IV.
    EXPECT_EQ(moh.initdevice(device, &ctx, nullptr, 0), cosret::OK);
    EXPECT_EQ(writes(), 0u);
    EXPECT_EQ(mos.formatDevice(device, &ctx, 0, nullptr, 0), cosret::OK);
    EXPECT_EQ(mos.signWithSM2(device, &ctx, challenge, 32, nullptr, &length), cosret::OK);
    // No set-up lent a feature table to the transport: the key is not sent.
    EXPECT_EQ(mos.setCommCryptKey(device, &ctx, challenge, 16), cosret::OK);
    EXPECT_EQ(module->commandCount(0xB5), 0u);
}

TEST_F(ManagementTest, RawCommandNullArguments) {
    DevAPI_WBFMOH160FPModulePure moh(&transport);
    DevAPI_WBFMOSFPModulePure mos(&transport, USB_MOS_GAVRIN);
    const unsigned char packet[9] = {0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0xB7};
    unsigned long length = 0;
    EXPECT_EQ(moh.sendCommand(device, &ctx, packet, 9UL, nullptr, nullptr),
              cosret::BASEAPI_INVALID);
    // A null length gets a different code from each family, and for mos the code for a null packet
    // also differs between sendCommand and sendCommandEx. Callers can see these codes, so each one
    // is pinned separately.
    EXPECT_EQ(mos.sendCommand(device, &ctx, packet, 9UL, nullptr, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(mos.sendCommand(device, &ctx, nullptr, 9UL, nullptr, &length), cosret::ARGUMENTBAD);
    EXPECT_EQ(
        mos.sendCommandEx(device, &ctx, CMDSET_TYPE_SMODULEBIN, nullptr, 9UL, nullptr, &length),
        cosret::BASEAPI_INVALID);
    // With both the transport and the packet missing, the transport is what gets reported, so that
    // check comes first.
    DevAPI_WBFMOSFPModulePure orphan(nullptr, USB_MOS_GAVRIN);
    EXPECT_EQ(orphan.sendCommand(device, &ctx, nullptr, 9UL, nullptr, &length),
              cosret::BASEAPI_INVALID);
    ASSERT_EQ(mos.sendCommand(device, &ctx, packet, 9UL, nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 10u);
}

TEST_F(ManagementTest, CaptureOnlySetUpAuthenticatesUnderAFreshChannelKey) {
    DevAPI_WBFMOSFPModule api(&transport, USB_MOS_GAVRIN);
    ASSERT_EQ(api.initdevice(device, &ctx, nullptr, 0), cosret::OK);
    EXPECT_EQ(module->commandCount(0xB5), 1u);
    EXPECT_EQ(module->commandCount(0xB4), 1u);
    ASSERT_TRUE(module->core().channelKeys().has_value());
    EXPECT_EQ(transport.m_curCryptParam, &transport.m_cryptParam);
    // Module and transport must hold the same 16-byte key although the caller passed none: set-up
    // supplied it and sent it with 0xB5.
    EXPECT_EQ(std::memcmp(module->core().channelKeys()->key.data(),
                          transport.m_cryptParam.m_key.get(), 16),
              0);
}

TEST_F(ManagementTest, CaptureOnlySetUpRefusesAModuleWithoutTheFamilyKey) {
    // Three bad answers to the signing command are told apart: 64 bytes that are no valid
    // signature fail the check, an error status comes back as a device error, and 65 bytes are one
    // more than a signature may have.
    answer(0xB4, 0x00, emu::Bytes(64, 0x33));
    DevAPI_WBFMOSFPModule api(&transport, USB_MOS_GAVRIN);
    EXPECT_EQ(api.initdevice(device, &ctx, nullptr, 0), cosret::CRYPTO_FAIL);
    answer(0xB4, 0xF2);
    EXPECT_EQ(api.initdevice(device, &ctx, nullptr, 0), cosret::DEV_FP_COMMON_ERROR);
    answer(0xB4, 0x00, emu::Bytes(65, 0x33));
    EXPECT_EQ(api.initdevice(device, &ctx, nullptr, 0), cosret::BUFFER_TOO_SMALL);
}

}  // namespace
