/*
 * Plugs emulated modules into the test bus and checks which elements device enumeration lists for
 * them: one per COS type, in a fixed order. Most checks go through the enumerate helper; the last
 * test calls the public function itself, where the count is the caller's room on the way in and
 * the number of elements on the way out.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/unit/cosapi/CosapiTestSupport.h"

namespace {

using cosapitest::BusTest;
using cosapitest::enumerate;

std::vector<uint32_t> typesOf(const std::vector<_COSAPI_ENUM_ELEMENT>& elements) {
    std::vector<uint32_t> types;
    for (const _COSAPI_ENUM_ELEMENT& element : elements) {
        types.push_back(element.nCOSType);
    }
    return types;
}

TEST_F(BusTest, OneModuleIsListedOncePerCOSTypeInTheFactorysOrder) {
    plug(emu::kCommon80Module);
    const auto elements = enumerate();
    EXPECT_EQ(typesOf(elements),
              (std::vector<uint32_t>{0xAC, 0xAD, 0xAE, 0xB9, 0xC2, 0xD1, 0xE1, 0xE2}));
    ASSERT_FALSE(elements.empty());
    EXPECT_NE(elements[0].szDevName[0], '\0');
    for (const _COSAPI_ENUM_ELEMENT& element : elements) {
        // Compares the whole field, so the bytes after the terminator must match as well.
        EXPECT_EQ(memcmp(element.szDevName, elements[0].szDevName, sizeof(element.szDevName)), 0);
    }
}

struct BuiltInCase {
    emu::UsbIdentity usb;
    std::vector<uint32_t> types;
};

TEST_F(BusTest, EveryBuiltInDeviceTypeListsItsOwnTypes) {
    const BuiltInCase cases[] = {
        {emu::kRoroBootloader, {0xA0}},
        {emu::kTR387CModule, {0xB2, 0xB3, 0xB4}},
        {emu::kCommon96Module, {0xC6, 0xC5, 0xC7, 0xC8, 0xCD}},
        {emu::kCommon160Module, {0xCA, 0xC9, 0xCB, 0xCC, 0xCE}},
    };
    for (const BuiltInCase& c : cases) {
        plug(c.usb);
        EXPECT_EQ(typesOf(enumerate()), c.types) << std::hex << c.usb.productId;
        // Takes the module away again; otherwise the next round would list its types too.
        modules.clear();
    }
}

TEST_F(BusTest, CountingAndTooLittleRoom) {
    // Starts at a value other than 0 to show that the call writes the count even when nothing is
    // plugged in.
    unsigned long count = 5;
    EXPECT_EQ(COSAPI_EnumDevice(nullptr, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 0u);

    plug(emu::kCommon80Module);
    plug(emu::kTR387CModule);
    EXPECT_EQ(COSAPI_EnumDevice(nullptr, nullptr, &count), cosret::OK);
    // The first module lists 8 types and the second 3.
    EXPECT_EQ(count, 11u);

    std::vector<_COSAPI_ENUM_ELEMENT> elements(11);
    count = 10;
    // Room for 10 of 11 elements fails, but the count becomes 11, so the next call can pass the
    // same variable as its room and succeed.
    EXPECT_EQ(COSAPI_EnumDevice(nullptr, elements.data(), &count), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 11u);
    EXPECT_EQ(COSAPI_EnumDevice(nullptr, elements.data(), &count), cosret::OK);
    EXPECT_EQ(count, 11u);

    EXPECT_EQ(COSAPI_EnumDevice(nullptr, elements.data(), nullptr), cosret::ARGUMENTBAD);
}

}  // namespace
