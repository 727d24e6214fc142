/*
 * Runs the self-test calls of the WBF module against an emulated module, in the clear and under a
 * channel key. A device object and a test object share one transport: connecting or setting a key
 * through the first changes how the second behaves. The device check depends on this order, since
 * it sends its command only after a connect has found a module that offers it.
 */
#include <gtest/gtest.h>

#include "COSAPI/management/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/management/TestAPI_WBFFPModule.h"
#include "tests/unit/management/ManagementTestSupport.h"

namespace {

using managementtest::ManagementTest;

class SelfTest : public ManagementTest {
  protected:
    // Needed before any test that expects the device check to be sent; the SM4 and SM2 tests also
    // work without it.
    COSAPI_RET connect() { return dev.initdevice(device, &ctx, nullptr, 0); }

    DevAPI_WBFMOCFPModule dev{&transport, USB_MOC_TR560};
    TestAPI_WBFFPModule tests{&transport};
};

TEST_F(SelfTest, SM4TestsSendTheirDataByte) {
    std::vector<emu::Bytes> seen;
    // Collects what follows the command byte FE, so each entry below is the data byte alone. Any
    // nonzero argument gives 01, and zero gives 02.
    record(0xFE, seen);
    EXPECT_EQ(tests.testSM4(device, &ctx, 5), cosret::OK);
    EXPECT_EQ(tests.testSM4(device, &ctx, 1), cosret::OK);
    EXPECT_EQ(tests.testSM4(device, &ctx, 0), cosret::OK);
    EXPECT_EQ(seen, (std::vector<emu::Bytes>{{0x01}, {0x01}, {0x02}}));
}

TEST_F(SelfTest, SM2TestReturnsTheSignatureUnderTheSizeRule) {
    unsigned long length = 0;
    ASSERT_EQ(tests.testSM2(device, &ctx, nullptr, &length), cosret::OK);
    ASSERT_EQ(length, 64u);
    unsigned char signature[64];
    // One byte too few: the call fails and leaves the length at 63, so the caller's value is not
    // overwritten by the needed size.
    length = 63;
    EXPECT_EQ(tests.testSM2(device, &ctx, signature, &length), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 63u);
    length = sizeof(signature);
    EXPECT_EQ(tests.testSM2(device, &ctx, signature, &length), cosret::OK);
    EXPECT_EQ(length, 64u);
    EXPECT_EQ(tests.testSM2(device, &ctx, signature, nullptr), cosret::ARGUMENTBAD);
}

TEST_F(SelfTest, TestsRunUnderTheChannelKey) {
    ASSERT_EQ(connect(), cosret::OK);
    const unsigned char key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    // Set through the device object, yet it covers the test object's commands as well, because
    // both use the same transport.
    ASSERT_EQ(dev.setCommCryptKey(device, &ctx, key, sizeof(key)), cosret::OK);
    unsigned long length = 64;
    unsigned char signature[64];
    EXPECT_EQ(tests.testSM4(device, &ctx, 1), cosret::OK);
    EXPECT_EQ(tests.testSM2(device, &ctx, signature, &length), cosret::OK);
    EXPECT_EQ(tests.checkDeviceValid(device, &ctx), cosret::OK);
    // Without the key the module cannot read them.
    module->core().restart();
    // The restart made the module forget the key while the transport still uses it, so the two
    // sides no longer match.
    EXPECT_NE(tests.testSM4(device, &ctx, 1), cosret::OK);
}

TEST_F(SelfTest, DeviceCheckOnlyWhenTheModuleOffersIt) {
    // No feature table lent to the transport yet: nothing is sent.
    EXPECT_EQ(tests.checkDeviceValid(device, &ctx), cosret::OK);
    EXPECT_EQ(module->commandCount(0x08), 0u);
    ASSERT_EQ(connect(), cosret::OK);
    EXPECT_EQ(tests.checkDeviceValid(device, &ctx), cosret::OK);
    // Exactly one command 08 in total: the call before the connect added none.
    EXPECT_EQ(module->commandCount(0x08), 1u);
}

TEST_F(SelfTest, DeviceCheckSkippedWhenTheFeatureTableSaysNo) {
    emu::ModuleIdentity id = module->identity();
    id.version = {0x0F, 0x00, 0x00, 0x01};  // an unknown product line: no capability
    // Must come before the connect, which is when the module's identity decides the features.
    module->setIdentity(id);
    ASSERT_EQ(connect(), cosret::OK);
    EXPECT_EQ(tests.checkDeviceValid(device, &ctx), cosret::OK);
    EXPECT_EQ(module->commandCount(0x08), 0u);
}

TEST_F(SelfTest, ModuleRefusalIsMapped) {
    // Without the connect the device check would be skipped and report OK, and the refusal of
    // command 08 would never be seen.
    ASSERT_EQ(connect(), cosret::OK);
    answer(0xFE, 0xFC);
    answer(0x08, 0xFC);
    unsigned long length = 0;
    EXPECT_EQ(tests.testSM4(device, &ctx, 1), cosret::COMMAND_INVALID);
    EXPECT_EQ(tests.testSM2(device, &ctx, nullptr, &length), cosret::COMMAND_INVALID);
    EXPECT_EQ(tests.checkDeviceValid(device, &ctx), cosret::COMMAND_INVALID);
}

TEST_F(SelfTest, MissingTransport) {
    // Device and context are valid here, so the missing transport is the only possible cause of
    // the error.
    TestAPI_WBFFPModule orphan(nullptr);
    unsigned long length = 0;
    EXPECT_EQ(orphan.testSM4(device, &ctx, 1), cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.testSM2(device, &ctx, nullptr, &length), cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.checkDeviceValid(device, &ctx), cosret::BASEAPI_INVALID);
}

}  // namespace
