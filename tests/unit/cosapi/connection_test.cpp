/*
 * Checks the failure paths of connecting through the public calls, then the helpers that split and
 * compare disk names. The connection tests plug an emulated module into the bus, take its element
 * from the enumeration and spoil one thing at a time: the replies, an argument, the type or the
 * name. The disk-name test needs no bus and works on literal strings alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "COSAPI/COSAPI_DiskNames.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"

namespace {

using cosapitest::BusTest;
using cosapitest::elementOf;
using cosapitest::enumerate;

// A marker that is only compared, never dereferenced: a failed connect must leave the caller's
// handle as it was.
void* const kUntouched = reinterpret_cast<void*>(0x5A5A);

TEST_F(BusTest, AFailedSetUpClosesTheDeviceAgain) {
    emu::ModuleEmulator& module = plug(emu::kCommon80Module);
    const _COSAPI_ENUM_ELEMENT element = elementOf(enumerate(), USB_MOH_TR560);
    module.loseReplies(1000);
    _cosDeviceContext ctx{};
    ctx.timeoutEnabled = 1;
    ctx.timeout = 100;
    void* handle = kUntouched;
    EXPECT_NE(COSAPI_Connect(&element, &ctx, &handle), cosret::OK);
    EXPECT_EQ(handle, kUntouched);
    const usbemu::DeviceStats stats = usbemu::EmulatedBus::instance().stats(module.deviceId());
    EXPECT_GE(stats.opens, 1u);
    // Equal counts show that each open made during the failed set-up was paired with a close.
    EXPECT_EQ(stats.opens, stats.closes);
    EXPECT_EQ(stats.openHandles, 0u);
}

TEST_F(BusTest, RefusedConnectionsCreateNothing) {
    plug(emu::kCommon80Module);
    _COSAPI_ENUM_ELEMENT element = elementOf(enumerate(), USB_MOC_TR560);
    void* handle = kUntouched;
    EXPECT_EQ(COSAPI_Connect(nullptr, nullptr, &handle), cosret::ARGUMENTBAD);
    EXPECT_EQ(COSAPI_Connect(&element, nullptr, nullptr), cosret::ARGUMENTBAD);
    for (uint32_t type : {0x02u, 0xE4u}) {
        element.nCOSType = static_cast<_COSAPI_COSTYPE>(type);
        EXPECT_EQ(COSAPI_Connect(&element, nullptr, &handle), cosret::DEV_TYPE_UNSUPPORT);
    }
    // A name the bus does not know.
    element.nCOSType = USB_MOC_TR560;
    // The type is valid again here, so only the name can cause the refusal.
    strcpy(element.szDevName, "no-such-device");
    EXPECT_NE(COSAPI_Connect(&element, nullptr, &handle), cosret::OK);
    EXPECT_EQ(handle, kUntouched);
    EXPECT_EQ(COSAPI_DisConnect(nullptr, nullptr), cosret::ARGUMENTBAD);
}

TEST(DiskNames, SplitAndCompare) {
    char first[8];
    char second[8];
    char tail[8];
    long number = 0;
    ASSERT_EQ(
        COSAPI_Inner_GetDiskSeperateNames("x&A&y&B&7#T", first, 8, second, 8, tail, 8, &number),
        cosret::OK);
    EXPECT_STREQ(first, "A");
    EXPECT_STREQ(second, "B");
    EXPECT_STREQ(tail, "T");
    EXPECT_EQ(number, 7);
    EXPECT_EQ(
        COSAPI_Inner_GetDiskSeperateNames("x&A&y&B&7T", first, 8, second, 8, tail, 8, &number),
        cosret::DEVNAME_PARSE_FAIL);
    // With nothing between the last & and the #, the error differs from that of a missing #.
    EXPECT_EQ(
        COSAPI_Inner_GetDiskSeperateNames("x&A&y&B&#T", first, 8, second, 8, tail, 8, &number),
        cosret::ARGUMENTBAD);
    // LONGPART has 8 characters and needs 9 bytes with its terminator, one more than the buffer
    // holds.
    EXPECT_EQ(COSAPI_Inner_GetDiskSeperateNames("x&LONGPART&y&B&7#T", first, 8, second, 8, tail, 8,
                                                &number),
              cosret::BUFFER_TOO_SMALL);

    // Starting at 9, neither 0 nor 1, shows that the call writes both results.
    unsigned char same = 9;
    unsigned char newer = 9;
    EXPECT_EQ(TR_COSAPI_Inner_IsDiskNameNeedUpdate("x&A&y&B&3#T", "x&A&y&B&7#T", &same, &newer),
              cosret::OK);
    EXPECT_EQ(same, 1);
    EXPECT_EQ(newer, 1);
    // B against C makes the names different, so newer stays 0 although 7 is above 3.
    EXPECT_EQ(TR_COSAPI_Inner_IsDiskNameNeedUpdate("x&A&y&B&3#T", "x&A&y&C&7#T", &same, &newer),
              cosret::OK);
    EXPECT_EQ(same, 0);
    EXPECT_EQ(newer, 0);
    EXPECT_TRUE(COSAPI_Inner_IsDiskDevice(50));
    EXPECT_FALSE(COSAPI_Inner_IsDiskDevice(0x6A));
}

}  // namespace
