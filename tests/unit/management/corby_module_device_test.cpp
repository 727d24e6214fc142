/*
 * Drives the Corby device API over an emulated mass-storage link and checks both ends: the return
 * codes and transport state on the host, and the command bodies the module received. Set-up fills
 * the transport's feature table and channel IV, and a later key command switches enciphering on by
 * pointing the current parameters at the stored ones. Tests that skip connect show what works
 * without that state. Many cases also check that a refused call leaves the list of bodies or link
 * calls unchanged. The last test covers the raw access class, which shares the transport but
 * passes commands through and little else.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "COSAPI/COSAPI_COSType.h"
#include "COSAPI/management/DevAPI_CorbyModule.h"
#include "COSAPI/management/WBFFamilyValues.h"
#include "emulator/devices/CorbyFirmware.h"
#include "tests/unit/management/LinkedDeviceTestSupport.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using linkeddevice::Bytes;
using linkeddevice::kChannelKey;

constexpr _COSAPI_COSTYPE kCorbyCos = MASS_CORBE_G517;

// A Corby module behind its mass-storage interface, and the library's Corby transport.
class CorbyDeviceApiTest : public linkeddevice::LinkedDeviceTest<emu::CorbyFirmware> {
  protected:
    // Hands the base a maker that moves the frame handler into the Corby firmware.
    CorbyDeviceApiTest()
        : LinkedDeviceTest(
              [](emu::FrameHandler handler) { return emu::CorbyFirmware(std::move(handler)); }) {}

    // Runs the device set-up without extra data. It is not part of the fixture's own set-up, so a
    // test has to call it when it needs the feature table or the IV.
    COSAPI_RET connect() { return api.initdevice(device(), &ctx, nullptr, 0); }

    BaseAPIEx_CorbyModule transport;
    // Keeps a pointer to the transport, so the transport has to be declared before it.
    DevAPI_CorbyModule api{&transport, kCorbyCos};
};

// The IV from the second command is stored with its modes, but the current parameters stay null:
// commands remain plain until a key has been accepted.
TEST_F(CorbyDeviceApiTest, SetUpReadsIdentityThenChannelIv) {
    ASSERT_EQ(connect(), cosret::OK);
    EXPECT_EQ(commands(), (Bytes{0xA1, 0xB1}));
    ASSERT_NE(transport.m_feature, nullptr);
    const emu::ModuleIdentity identity = module.module().identity();
    ASSERT_EQ(transport.m_cryptParam.m_ivLen, 16u);
    EXPECT_EQ(std::memcmp(transport.m_cryptParam.m_iv.get(), identity.channelIv.data(), 16), 0);
    EXPECT_EQ(transport.m_cryptParam.m_modeLow, 3u);
    EXPECT_EQ(transport.m_cryptParam.m_modeHigh, 2u);
    EXPECT_EQ(transport.m_curCryptParam, nullptr);
}

// The mask 0x161818 has seven flags set, yet three commands are enough, because one reply can fill
// several fields.
TEST_F(CorbyDeviceApiTest, InformationOfEveryOfferedField) {
    ASSERT_EQ(connect(), cosret::OK);
    // Drops the two set-up commands so that the list below holds just those of the query.
    bodies.clear();
    _COSAPI_DevInfo info{};
    ASSERT_EQ(api.getDeviceInfo(device(), &ctx, 0x161818, &info), cosret::OK);
    const emu::ModuleIdentity identity = module.module().identity();
    EXPECT_EQ(std::memcmp(info.pbSerialNumber, identity.serialNumber.data(), 32), 0);
    EXPECT_EQ(info.dwFPStartIndex, identity.slotIndexStart);
    EXPECT_EQ(info.dwMinEnrollCount, identity.enrollTouches);
    EXPECT_EQ(info.dwProductID, identity.productId);
    EXPECT_EQ(commands(), (Bytes{0xA1, 0xB7, 0xA7}));
}

// 0x8000 and 0x200000 are not in the mask 0x161818 and are refused before anything is sent, while
// no flags at all is a valid, empty request.
TEST_F(CorbyDeviceApiTest, FlagsOutsideTheMaskOrNoneSendNothing) {
    _COSAPI_DevInfo info{};
    EXPECT_EQ(api.getDeviceInfo(device(), &ctx, 0x8000, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.getDeviceInfo(device(), &ctx, 0x200000, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.getDeviceInfo(device(), &ctx, 0, &info), cosret::OK);
    // Before the set-up the feature table knows no product id command.
    ASSERT_EQ(api.getDeviceInfo(device(), &ctx, 0x40000, &info), cosret::OK);
    // An unknown product id is reported as 0xFFFF with an OK result, not as an error.
    EXPECT_EQ(info.dwProductID, 0xFFFFu);
    EXPECT_TRUE(bodies.empty());
    unsigned int mask = 0;
    ASSERT_EQ(api.getSupportedDevInfo(&mask), cosret::OK);
    EXPECT_EQ(mask, 0x161818u);
}

// The status is 0x00, so it is the length of 37 data bytes that gets refused. A failed set-up must
// not leave a feature table behind.
TEST_F(CorbyDeviceApiTest, ShortIdentityReplyIsRefused) {
    module.module().core().setHandler(0xA1, [](const emu::Bytes&) {
        return emu::CommandResult::answer(0x00, emu::Bytes(37, 0x11));
    });
    _COSAPI_DevInfo info{};
    EXPECT_EQ(api.getDeviceInfo(device(), &ctx, 0x8, &info), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(connect(), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(transport.m_feature, nullptr);
}

// Works without connect. The current parameters then point into the transport's own block instead
// of a copy. A null key of length 0 switches enciphering off on the host alone, which is why the
// module still has seen one body.
TEST_F(CorbyDeviceApiTest, ChannelKeyIsOfferedWithoutAFeatureTable) {
    ASSERT_EQ(api.setCommCryptKey(device(), &ctx, kChannelKey.data(), kChannelKey.size()),
              cosret::OK);
    EXPECT_EQ(commands(), (Bytes{0xB5}));
    EXPECT_EQ(transport.m_curCryptParam, &transport.m_cryptParam);
    EXPECT_EQ(transport.m_cryptParam.m_keyLen, 16u);
    ASSERT_EQ(api.setCommCryptKey(device(), &ctx, nullptr, 0), cosret::OK);
    EXPECT_EQ(transport.m_curCryptParam, nullptr);
    EXPECT_EQ(bodies.size(), 1u);
}

// Compares the same command before and after the key is set, so the difference in packet size
// comes from the cipher.
TEST_F(CorbyDeviceApiTest, ChannelKeyEnciphersLaterCommands) {
    ASSERT_EQ(connect(), cosret::OK);
    ASSERT_EQ(api.formatDevice(device(), &ctx, 0, nullptr, 0), cosret::OK);
    const size_t plainPacket = firmware.packets().back().size();
    ASSERT_EQ(api.setCommCryptKey(device(), &ctx, kChannelKey.data(), kChannelKey.size()),
              cosret::OK);
    ASSERT_EQ(api.formatDevice(device(), &ctx, 5, kChannelKey.data(), 3), cosret::OK);
    // The module recovers the plain one-byte body, and the user data passed to the format call
    // does not appear in it.
    EXPECT_EQ(bodies.back(), (Bytes{0xB2}));
    // The one-byte body is padded to a 16-byte cipher block: 1 + 15 = 16.
    EXPECT_EQ(firmware.packets().back().size(), plainPacket + 15);
}

// The two failures happen at different places. A refused key has been sent but must not be kept,
// so the key length stays 0. The 129-byte key is rejected on the host, so the count remains at the
// one body of the first attempt.
TEST_F(CorbyDeviceApiTest, RefusedOrOverlongKeyLeavesTheChannelAsItWas) {
    module.module().core().setHandler(
        0xB5, [](const emu::Bytes&) { return emu::CommandResult::answer(0x01); });
    EXPECT_NE(api.setCommCryptKey(device(), &ctx, kChannelKey.data(), kChannelKey.size()),
              cosret::OK);
    EXPECT_EQ(transport.m_curCryptParam, nullptr);
    EXPECT_EQ(transport.m_cryptParam.m_keyLen, 0u);
    const Bytes longKey(129, 0x5A);
    EXPECT_EQ(api.setCommCryptKey(device(), &ctx, longKey.data(), longKey.size()),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(bodies.size(), 1u);
}

// A null buffer asks for the signature length. A buffer one byte short fails and leaves the
// caller's length as it was, so a caller cannot read the needed size from that failure.
TEST_F(CorbyDeviceApiTest, SignsWithTheModulesKey) {
    const unsigned char digest[32] = {9, 8, 7};
    unsigned long length = 0;
    ASSERT_EQ(api.signWithSM2(device(), &ctx, digest, 32, nullptr, &length), cosret::OK);
    ASSERT_GT(length, 0u);
    Bytes signature(length);
    unsigned long room = length - 1;
    EXPECT_EQ(api.signWithSM2(device(), &ctx, digest, 32, signature.data(), &room),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(room, length - 1);
    EXPECT_EQ(api.signWithSM2(device(), &ctx, digest, 32, signature.data(), nullptr),
              cosret::ARGUMENTBAD);
    // Three calls follow one another but two bodies arrive.
    EXPECT_EQ(bodies.size(), 2u);
    // The command byte 0xB4 followed by the 32 digest bytes makes 33.
    Bytes expected(33, 0xB4);
    std::copy(digest, digest + 32, expected.begin() + 1);
    EXPECT_EQ(bodies.back(), expected);
}

// The value 3 is refused before the link is touched. With 0xFD silenced, a call that waited for an
// answer could not return OK after a single write.
TEST_F(CorbyDeviceApiTest, ToLoaderIsWrittenWithoutReadingAnAnswer) {
    EXPECT_EQ(api.toLoader(device(), &ctx, 0ul, 0ul, 3), cosret::ARGUMENTBAD);
    EXPECT_TRUE(link->calls().empty());
    silence(0xFD);
    ASSERT_EQ(api.toLoader(device(), &ctx, 0ul, 0ul, 1), cosret::OK);
    Bytes expected(5, 0xFD);
    std::copy(wbf_family::kToLoaderGuard, wbf_family::kToLoaderGuard + 4, expected.begin() + 1);
    // The command byte is followed by the four guard bytes, 5 in all.
    EXPECT_EQ(bodies, (std::vector<Bytes>{expected}));
    // One write; an exchange is a write and a read (after the reads that drop what waits).
    EXPECT_EQ(link->calls().size(), 1u);
    ASSERT_EQ(api.formatDevice(device(), &ctx, 0, nullptr, 0), cosret::OK);
    // One write for the loader command plus a write and a read for the format make 3, so the
    // unanswered command does not disturb the next exchange.
    EXPECT_EQ(devicetest::exchangeCalls(*link).size(), 3u);
}

// These calls fail on the host with NOT_SUPPORTED, even with a well-formed packet.
TEST_F(CorbyDeviceApiTest, WhatTheFamilyDoesNotOffer) {
    const unsigned char packet[9] = {0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0xB7};
    unsigned long length = 0;
    EXPECT_EQ(api.clearCOS(device(), &ctx), cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.sendCommandEx(device(), &ctx, 1u, packet, 9ul, nullptr, &length),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.setUSBSelectiveSuspend(device(), &ctx, 10), cosret::NOT_SUPPORTED);
    EXPECT_TRUE(bodies.empty());
}

// The caller supplies the complete packet: eight bytes of framing and the one-byte body 0xB7. With
// a null reply buffer the length still comes back. A null command or length pointer is refused
// without sending.
TEST_F(CorbyDeviceApiTest, RawPassThrough) {
    const unsigned char packet[9] = {0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0xB7};
    unsigned long length = 0;
    ASSERT_EQ(api.sendCommand(device(), &ctx, packet, 9ul, nullptr, &length), cosret::OK);
    EXPECT_EQ(bodies.back(), (Bytes{0xB7}));
    EXPECT_GT(length, 9u);
    EXPECT_EQ(api.sendCommand(device(), &ctx, nullptr, 9ul, nullptr, &length),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(api.sendCommand(device(), &ctx, packet, 9ul, nullptr, nullptr),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(bodies.size(), 1u);
}

// A missing transport is reported even where the call would send nothing, as with the null key.
// The null result pointer is checked on a complete API, and the link stays unused throughout.
TEST_F(CorbyDeviceApiTest, MissingTransportOrParser) {
    DevAPI_CorbyModule orphan(nullptr, kCorbyCos);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(orphan.initdevice(device(), &ctx, nullptr, 0), cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.getDeviceInfo(device(), &ctx, 0x8, &info), cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.toLoader(device(), &ctx, 0ul, 0ul, 1), cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.setCommCryptKey(device(), &ctx, nullptr, 0), cosret::BASEAPI_INVALID);
    EXPECT_EQ(api.getDeviceInfo(device(), &ctx, 0x8, nullptr), cosret::ARGUMENTBAD);
    EXPECT_TRUE(link->calls().empty());
}

// Set-up succeeds but sends nothing. Unlike the full class, this one refuses a query without flags
// too, matching its mask of 0.
TEST_F(CorbyDeviceApiTest, RawAccessClassOnlyPassesCommandsThrough) {
    DevAPI_CorbyModulePure pure(&transport);
    EXPECT_EQ(pure.initdevice(device(), &ctx, nullptr, 0), cosret::OK);
    _COSAPI_DevInfo info{};
    for (unsigned int flags : {0u, 0x8u, 0x8000u}) {
        EXPECT_EQ(pure.getDeviceInfo(device(), &ctx, flags, &info), cosret::NOT_SUPPORTED);
    }
    unsigned int mask = 1;
    ASSERT_EQ(pure.getSupportedDevInfo(&mask), cosret::OK);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(pure.toLoader(device(), &ctx, 0ul, 0ul, 1), cosret::NOT_SUPPORTED);
    EXPECT_EQ(pure.formatDevice(device(), &ctx, 0, nullptr, 0), cosret::NOT_SUPPORTED);
    EXPECT_TRUE(bodies.empty());
    const unsigned char packet[9] = {0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0xB7};
    unsigned long length = 0;
    ASSERT_EQ(pure.sendCommand(device(), &ctx, packet, 9ul, nullptr, &length), cosret::OK);
    EXPECT_EQ(bodies, (std::vector<Bytes>{{0xB7}}));
}

}  // namespace
