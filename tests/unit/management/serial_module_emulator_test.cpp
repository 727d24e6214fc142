/*
 * Runs two full module classes against an emulated fingerprint module, so replies come from a
 * working device model and not from a script. The fixture joins the module, the serial line and
 * the transport, and the tests pass the line's handle to each call. Both connect with initdevice
 * before they read information. The chip test then installs a key and continues over the encrypted
 * channel.
 */
#include <gtest/gtest.h>

#include <memory>

#include "COSAPI/management/DevAPI_SerialMOCFPModule.h"
#include "COSAPI/management/DevAPI_SerialMOHG3FPModule.h"
#include "emulator/serial/SerialDevice.h"
#include "emulator/serial/SerialFingerprintModule.h"
#include "tests/unit/management/ManagementTestSupport.h"

namespace {

using emu::Bytes;

// The emulated fingerprint module on a serial line, reached over the serial module
// transport.
class SerialModuleEmulator : public ::testing::Test {
  protected:
    // The link runs both ways: the line is built on the module, and the module is then given the
    // line. The handle is checked first because every later call depends on it.
    void SetUp() override {
        line = std::make_unique<emu::SerialDevice>(module);
        ASSERT_NE(line->device(), nullptr);
        module.attach(line.get());
    }
    void TearDown() override {
        // The module outlives the line, so it must drop its pointer before the line is destroyed.
        module.attach(nullptr);
        line.reset();
    }
    void* device() const { return line->device(); }

    emu::SerialFingerprintModule module;
    std::unique_ptr<emu::SerialDevice> line;
    BaseAPIEx_SerialFPModule transport;
    _cosDeviceContext ctx{};
};

TEST_F(SerialModuleEmulator, ChipModuleConnectsReadsSignsAndKeepsItsSerialOverAKeyedChannel) {
    DevAPI_SerialMOCFPModule api(&transport, SERIAL_AUTO_FPMODULE);
    // A copy taken before any traffic, so the expected values stay fixed when the test later
    // writes a new serial number.
    const emu::ModuleIdentity id = module.module().identity();
    ASSERT_EQ(api.initdevice(device(), &ctx, nullptr, 512), cosret::OK);

    _COSAPI_DevInfo info{};
    ASSERT_EQ(api.getDeviceInfo(device(), &ctx, 0x169818, &info), cosret::OK);
    EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + 32),
              Bytes(id.serialNumber.begin(), id.serialNumber.end()));
    // The first version byte is reported one higher than the module stores it, so a stored 0 would
    // read as 1.
    EXPECT_EQ(info.pbCOSVersion[0], id.version[0] + 1);
    EXPECT_EQ(info.dwFPIndexEnd, id.slotIndexEnd);
    EXPECT_EQ(info.dwMaxEnrollCount, id.enrollTouches);
    // After connecting, the product id is the module's own and not the 0xFFFF reported without
    // set-up.
    EXPECT_EQ(info.dwProductID, id.productId);
    EXPECT_EQ(std::string(info.szFirmwareVersion), id.versionText);

    const unsigned char key[16] = {0x61, 0x72, 0x83, 0x94, 0xA5, 0xB6, 0xC7, 0xD8,
                                   0xE9, 0xFA, 0x0B, 0x1C, 0x2D, 0x3E, 0x4F, 0x50};
    // From here on the signature, the serial number write and the second read travel under this
    // key.
    ASSERT_EQ(api.setCommCryptKey(device(), &ctx, key, sizeof(key)), cosret::OK);
    ASSERT_EQ(transport.m_curCryptParam, &transport.m_cryptParam);

    unsigned char digest[32];
    for (unsigned i = 0; i < sizeof(digest); ++i) {
        digest[i] = static_cast<unsigned char>(i * 7);
    }
    unsigned char signature[64];
    // Enters as the buffer size and leaves as the signature length, which the verification then
    // uses.
    unsigned long length = sizeof(signature);
    ASSERT_EQ(api.signWithSM2(device(), &ctx, digest, sizeof(digest), signature, &length),
              cosret::OK);
    EXPECT_TRUE(managementtest::verifiesWithFamilyKey(digest, signature, length));

    Bytes serial(16, 'Z');
    ASSERT_EQ(api.writeSN(device(), &ctx, serial.data(), serial.size()), cosret::OK);
    ASSERT_EQ(api.getDeviceInfo(device(), &ctx, devinfo::SERIAL_NUMBER, &info), cosret::OK);
    // Only the 16 bytes written are compared, although the field holds at least 32.
    EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + 16), serial);
    // Covers the whole session, so a damaged or wrongly keyed packet would show here even if a
    // repeat had hidden it.
    EXPECT_EQ(module.badPackets(), 0u);
}

TEST_F(SerialModuleEmulator, HostG3ModuleConnectsAndReportsTheCoresCounts) {
    DevAPI_SerialMOHG3FPModule api(&transport, SERIAL_MOH_TR387, 20, 20);
    ASSERT_EQ(api.initdevice(device(), &ctx, nullptr, 512), cosret::OK);
    _COSAPI_DevInfo info{};
    ASSERT_EQ(api.getDeviceInfo(device(), &ctx, 0x169818, &info), cosret::OK);
    EXPECT_EQ(info.dwFPIndexEnd, 1000u);
    EXPECT_EQ(info.dwMaxEnrollCount, 20u);
    EXPECT_EQ(info.dwMinEnrollCount, 20u);
    ASSERT_EQ(api.clearCOS(device(), &ctx), cosret::OK);
    // This family waits for the answer, so OK means that the module replied. The switch comes last
    // because it takes the module into its loader.
    EXPECT_EQ(api.toLoader(device(), &ctx, 0ul, 0ul, 1), cosret::OK);
}

}  // namespace
