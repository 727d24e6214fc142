/*
 * Drives the match-on-chip module API over the HID transport against emulated report firmware,
 * checking both the returned codes and the command bodies that reach the module. The fixture owns
 * one transport and one API object on top of it. A test calls connect() when it needs what set-up
 * leaves in the transport: the lock, the feature table and the channel IV. Several refusals are
 * proved by the list of bodies not growing, so tests clear or count that list around the call in
 * question.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "COSAPI/COSAPI_COSType.h"
#include "COSAPI/management/DevAPI_HIDMOCFPModule.h"
#include "COSAPI/management/WBFFamilyValues.h"
#include "emulator/devices/HidReportFirmware.h"
#include "tests/unit/management/LinkedDeviceTestSupport.h"

namespace {

using linkeddevice::Bytes;
using linkeddevice::kChannelKey;

const unsigned char kHidrawPath[] = "/dev/hidraw-module-test";

// Builds the body expected at the module, the command byte followed by the data. The vector starts
// as length + 1 copies of the command, then everything from index 1 is overwritten, so
// withData(0xB0, digest, 16) is 17 bytes with 0xB0 in front.
Bytes withData(uint8_t command, const uint8_t* data, size_t length) {
    Bytes body(length + 1, command);
    std::copy(data, data + length, body.begin() + 1);
    return body;
}

// A match-on-chip module behind HID reports, and the library's HID transport.
class HIDModuleDeviceApiTest : public linkeddevice::LinkedDeviceTest<emu::HidReportFirmware> {
  protected:
    HIDModuleDeviceApiTest()
        : LinkedDeviceTest([](emu::FrameHandler handler) {
              return emu::HidReportFirmware(emu::HidReportLayout::key(), std::move(handler));
          }) {}

    COSAPI_RET connect() {
        // The length leaves out the terminating zero that sizeof counts for the array.
        return api.initdevice(device(), &ctx, kHidrawPath, sizeof(kHidrawPath) - 1);
    }

    // Declared before api, whose initializer takes its address; members are destroyed in reverse
    // order, so the transport also outlives api.
    BaseAPIEx_HIDKey transport;
    DevAPI_HIDMOCFPModule api{&transport, HID_FP_MODULE};
};

TEST_F(HIDModuleDeviceApiTest, SetUpTakesTheLockReadsIdentityThenChannelIv) {
    ASSERT_EQ(connect(), cosret::OK);
    EXPECT_NE(transport.m_commMutex, nullptr);
    EXPECT_EQ(commands(), (Bytes{0xA1, 0xB1}));
    ASSERT_NE(transport.m_feature, nullptr);
    const emu::ModuleIdentity identity = module.module().identity();
    ASSERT_EQ(transport.m_cryptParam.m_ivLen, identity.channelIv.size());
    EXPECT_EQ(std::memcmp(transport.m_cryptParam.m_iv.get(), identity.channelIv.data(), 16), 0);
    EXPECT_EQ(transport.m_cryptParam.m_modeLow, 3u);
    EXPECT_EQ(transport.m_cryptParam.m_modeHigh, 2u);
    // Set-up stores the IV but selects no cipher parameters; this pointer stays null until a
    // channel key is set.
    EXPECT_EQ(transport.m_curCryptParam, nullptr);
}

TEST_F(HIDModuleDeviceApiTest, SetUpEndsAtTheFirstFailure) {
    silence(0xA1);
    EXPECT_NE(connect(), cosret::OK);
    EXPECT_EQ(commands(), (Bytes{0xA1}));
    EXPECT_EQ(transport.m_feature, nullptr);
}

TEST_F(HIDModuleDeviceApiTest, InformationOfEveryOfferedField) {
    ASSERT_EQ(connect(), cosret::OK);
    // Set-up has already sent 0xA1 and 0xB1; clearing leaves only the query's own commands for the
    // check at the end.
    bodies.clear();
    _COSAPI_DevInfo info{};
    // The mask has eight bits set, yet the test expects four commands, so a reply has to serve
    // more than one flag or a flag needs no command.
    ASSERT_EQ(api.getDeviceInfo(device(), &ctx, 0x169818, &info), cosret::OK);
    const emu::ModuleIdentity identity = module.module().identity();
    EXPECT_EQ(std::memcmp(info.pbSerialNumber, identity.serialNumber.data(), 32), 0);
    // The API reports the first version byte one higher than the module's identity holds it.
    EXPECT_EQ(info.pbCOSVersion[0], identity.version[0] + 1);
    EXPECT_EQ(info.dwFPIndexEnd, identity.slotIndexEnd);
    EXPECT_EQ(info.dwMaxEnrollCount, identity.enrollTouches);
    EXPECT_EQ(info.dwProductID, identity.productId);
    EXPECT_EQ(std::string(info.szFirmwareVersion), identity.versionText);
    EXPECT_EQ(commands(), (Bytes{0xA1, 0xB7, 0xA7, 0xA9}));
}

TEST_F(HIDModuleDeviceApiTest, FlagsOutsideTheMaskSendNothing) {
    _COSAPI_DevInfo info{};
    // The third value joins the offered flag 0x8 with one that is not offered: a single unknown
    // bit refuses the whole request instead of answering part of it.
    for (unsigned int flags : {0x200000u, 0x2u, 0x8u | 0x200000u}) {
        EXPECT_EQ(api.getDeviceInfo(device(), &ctx, flags, &info), cosret::NOT_SUPPORTED) << flags;
    }
    // An empty request succeeds and a null result is refused, and the body list is still empty
    // after both.
    EXPECT_EQ(api.getDeviceInfo(device(), &ctx, 0, &info), cosret::OK);
    EXPECT_EQ(api.getDeviceInfo(device(), &ctx, 0x8000, nullptr), cosret::ARGUMENTBAD);
    EXPECT_TRUE(bodies.empty());
    ASSERT_EQ(api.getDeviceInfo(device(), &ctx, 0x8000, &info), cosret::OK);
    EXPECT_EQ(commands(), (Bytes{0xA9}));
    unsigned int mask = 0;
    ASSERT_EQ(api.getSupportedDevInfo(&mask), cosret::OK);
    EXPECT_EQ(mask, 0x169818u);
}

TEST_F(HIDModuleDeviceApiTest, ChannelKeyBeforeSetUpSendsNothing) {
    // Without set-up the call reports success although no key is sent and no cipher is selected,
    // so OK alone does not show that the channel is enciphered.
    EXPECT_EQ(api.setCommCryptKey(device(), &ctx, kChannelKey.data(), kChannelKey.size()),
              cosret::OK);
    EXPECT_TRUE(bodies.empty());
    EXPECT_EQ(transport.m_curCryptParam, nullptr);
}

TEST_F(HIDModuleDeviceApiTest, ChannelKeyEnciphersLaterCommands) {
    ASSERT_EQ(connect(), cosret::OK);
    _COSAPI_DevInfo info{};
    ASSERT_EQ(api.getDeviceInfo(device(), &ctx, 0x8000, &info), cosret::OK);
    const size_t plainFrame = firmware.frames().back().size();
    ASSERT_EQ(api.setCommCryptKey(device(), &ctx, kChannelKey.data(), kChannelKey.size()),
              cosret::OK);
    EXPECT_EQ(commands().back(), 0xB5);
    EXPECT_EQ(transport.m_curCryptParam, &transport.m_cryptParam);
    ASSERT_EQ(api.getDeviceInfo(device(), &ctx, 0x8000, &info), cosret::OK);
    EXPECT_EQ(bodies.back(), (Bytes{0xA9}));
    // The one-byte command went out as a whole cipher block.
    EXPECT_EQ(firmware.frames().back().size(), plainFrame + 15);
    // A null key of length 0 turns enciphering off on the host side: the last command is still the
    // 0xA9 query, with no second 0xB5 after it.
    ASSERT_EQ(api.setCommCryptKey(device(), &ctx, nullptr, 0), cosret::OK);
    EXPECT_EQ(transport.m_curCryptParam, nullptr);
    EXPECT_EQ(commands().back(), 0xA9);
}

TEST_F(HIDModuleDeviceApiTest, FormatSignImportAndClear) {
    ASSERT_EQ(api.formatDevice(device(), &ctx, 7, kChannelKey.data(), 4), cosret::OK);
    EXPECT_EQ(bodies.back(), (Bytes{0xB2}));
    const unsigned char digest[32] = {1, 2, 3};
    unsigned long length = 0;
    // A null signature buffer asks for the length, but the command still goes out with the whole
    // digest, so the size query costs a full exchange.
    ASSERT_EQ(api.signWithSM2(device(), &ctx, digest, 32, nullptr, &length), cosret::OK);
    EXPECT_EQ(bodies.back(), withData(0xB4, digest, 32));
    EXPECT_GT(length, 0u);
    EXPECT_EQ(api.signWithSM2(device(), &ctx, digest, 32, nullptr, nullptr), cosret::ARGUMENTBAD);
    ASSERT_EQ(api.importCommCryptKey(device(), &ctx, digest, 16), cosret::OK);
    EXPECT_EQ(bodies.back(), withData(0xB0, digest, 16));
    ASSERT_EQ(api.clearCOS(device(), &ctx, 0ul), cosret::OK);
    EXPECT_EQ(bodies.back(), withData(0xFE, wbf_family::kClearFirmwareGuard, 128));
}

TEST_F(HIDModuleDeviceApiTest, OneToLoaderFormThatWaitsForTheAnswer) {
    EXPECT_EQ(api.toLoader(device(), &ctx, 0ul, 0ul, 3), cosret::ARGUMENTBAD);
    EXPECT_TRUE(bodies.empty());
    ASSERT_EQ(api.toLoader(device(), &ctx, 0ul, 0ul, 1), cosret::OK);
    EXPECT_EQ(bodies.back(), withData(0xFD, wbf_family::kToLoaderGuard, 4));
    // A module that restarts without answering fails the call.
    silence(0xFD);
    const COSAPI_RET ret = api.fpModuleToLoader(device(), &ctx);
    EXPECT_TRUE(ret == cosret::COMMUNICATE_FAIL || ret == cosret::DEV_TIMEOUT) << std::hex << ret;
    EXPECT_EQ(api.setUSBSelectiveSuspend(device(), &ctx, 100), cosret::NOT_SUPPORTED);
}

TEST_F(HIDModuleDeviceApiTest, RawPassThrough) {
    const unsigned char packet[9] = {0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0xB7};
    unsigned long length = 0;
    // A null reply buffer makes this a size query that still sends the packet; its last byte,
    // 0xB7, is the body the module sees.
    ASSERT_EQ(api.sendCommand(device(), &ctx, packet, 9ul, nullptr, &length), cosret::OK);
    EXPECT_EQ(bodies.back(), (Bytes{0xB7}));
    unsigned char reply[64] = {};
    const unsigned long needed = length;
    // One byte short: the call fails and leaves length as the caller set it, so the needed size
    // has to come from the null-buffer query.
    length = needed - 1;
    EXPECT_EQ(api.sendCommand(device(), &ctx, packet, 9ul, reply, &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, needed - 1);
    length = sizeof(reply);
    ASSERT_EQ(api.sendCommandEx(device(), &ctx, 1u, packet, 9ul, reply, &length), cosret::OK);
    EXPECT_EQ(length, needed);
    const size_t sent = bodies.size();
    EXPECT_EQ(api.sendCommandEx(device(), &ctx, 4u, packet, 9ul, reply, &length),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.sendCommand(device(), &ctx, nullptr, 9ul, reply, &length),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(api.sendCommandEx(device(), &ctx, 1u, packet, 9ul, reply, nullptr),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(bodies.size(), sent);
}

TEST_F(HIDModuleDeviceApiTest, MissingTransport) {
    // The other arguments are acceptable, such as form 1 for the loader and an offered flag for
    // the query, so what gets refused is the null transport.
    DevAPI_HIDMOCFPModule orphan(nullptr, HID_FP_MODULE);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(orphan.initdevice(device(), &ctx, kHidrawPath, 4), cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.getDeviceInfo(device(), &ctx, 0x8, &info), cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.setCommCryptKey(device(), &ctx, kChannelKey.data(), 16),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.toLoader(device(), &ctx, 0ul, 0ul, 1), cosret::BASEAPI_INVALID);
    EXPECT_TRUE(bodies.empty());
}

TEST_F(HIDModuleDeviceApiTest, RawAccessClassOffersOnlyTheLockAndRawCommands) {
    BaseAPIEx_HIDKey own;
    DevAPI_HIDMOCFPModulePure pure(&own);
    ASSERT_EQ(pure.initdevice(device(), &ctx, kHidrawPath, sizeof(kHidrawPath) - 1), cosret::OK);
    EXPECT_NE(own.m_commMutex, nullptr);
    _COSAPI_DevInfo info{};
    for (unsigned int flags : {0u, 0x8u, 0x8000u}) {
        // Even flags of 0, which the full class accepts, are refused here.
        EXPECT_EQ(pure.getDeviceInfo(device(), &ctx, flags, &info), cosret::NOT_SUPPORTED);
    }
    // A non-zero start value shows that the call really writes the empty mask.
    unsigned int mask = 9;
    ASSERT_EQ(pure.getSupportedDevInfo(&mask), cosret::OK);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(pure.toLoader(device(), &ctx, 0ul, 0ul, 1), cosret::NOT_SUPPORTED);
    EXPECT_EQ(pure.clearCOS(device(), &ctx), cosret::NOT_SUPPORTED);
    EXPECT_EQ(pure.setCommCryptKey(device(), &ctx, kChannelKey.data(), 16), cosret::NOT_SUPPORTED);
    EXPECT_TRUE(bodies.empty());
    const unsigned char packet[9] = {0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0xB7};
    unsigned long length = 0;
    ASSERT_EQ(pure.sendCommandEx(device(), &ctx, 1u, packet, 9ul, nullptr, &length), cosret::OK);
    EXPECT_EQ(bodies, (std::vector<Bytes>{{0xB7}}));
}

}  // namespace
