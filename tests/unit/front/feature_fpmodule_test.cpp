/*
 * Checks how feature records turn a COS version, a COS type and an identification string into
 * capability flags and a product ID. A table of cases drives COSFeature_FPModule::setFeatures
 * through one parameterised test, with flagsOf gathering the separate members into a set that can
 * be compared at once. Further tests cover the initial state, refused input, repeated calls on one
 * object and the multi-card record, which follows other rules.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>
#include <vector>

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/COSFeature_USBMultiCard.h"

namespace {

// The product ID of a fresh record, which is also expected where no rule assigns one.
constexpr uint32_t kNone = 0xFFFF;

// The capability flags by the numbers the families use.
std::set<int> flagsOf(const COSFeature_FPModule& f) {
    // Pairs each number with its member, so that a mismatch is printed as a set of flag numbers.
    // Number 12 appears in none of the expected sets below, so a case fails if setFeatures raises
    // m_reportState.
    const std::pair<int, uint8_t> flags[] = {
        {8, f.m_supportCommCrypt},   {9, f.m_supportListMatch},   {10, f.m_supportSelfCheck},
        {11, f.m_capability11},      {12, f.m_reportState},       {13, f.m_supportProductID},
        {14, f.m_capability14},      {20, f.m_capabilities20[0]}, {21, f.m_capabilities20[1]},
        {22, f.m_capabilities20[2]}, {23, f.m_capabilities20[3]},
    };
    std::set<int> set;
    for (const auto& [number, value] : flags) {
        if (value) {
            set.insert(number);
        }
    }
    return set;
}

// The four sets grow step by step: each contains the one before it, matching the way higher levels
// add flags and drop none.
const std::set<int> kBase = {8, 9, 10};
const std::set<int> kBase11 = {8, 9, 10, 11};
const std::set<int> kBase11And13 = {8, 9, 10, 11, 13};
const std::set<int> kAll = {8, 9, 10, 11, 13, 14, 20, 21, 22, 23};

struct Case {
    const char* what;
    unsigned char version[4];
    char variant;  // identification character, byte 22 of the serial-number field
    uint32_t cosType;
    std::set<int> flags;
    // Compared with m_productID after the call.
    uint32_t customer;
};

const Case kFeatureCases[] = {
    // Product line 1 (JQ3): level thresholds by variant character.
    {"JQ3 '2' level 16: all, variant reported by the module",
     {1, 0, 0, 16},
     '2',
     0xAC,
     kAll,
     kNone},
    {"JQ3 '2' level 5", {1, 0, 0, 5}, '2', 0xAC, kBase, 3},
    {"JQ3 '0' level 1: nothing", {1, 0, 0, 1}, '0', 0xAC, {}, 0},
    {"JQ3 '3' level 8", {1, 0, 0, 8}, '3', 0xAC, kBase11, 2},
    {"JQ3 '0' level 12", {1, 0, 0, 12}, '0', 0xAC, kBase11And13, kNone},
    {"JQ3 '0' level 13", {1, 0, 0, 13}, '0', 0xAC, kBase11And13, kNone},
    {"JQ3 '0' level 0x0100", {1, 0, 1, 0}, '0', 0xAC, kAll, kNone},
    {"JQ3 '4' level 9", {1, 0, 0, 9}, '4', 0xAC, kBase11, 4},
    {"JQ3 '4' level 10", {1, 0, 0, 10}, '4', 0xAC, kBase11And13, kNone},
    {"JQ3 '4' level 1", {1, 0, 0, 1}, '4', 0xAC, {}, 4},
    {"JQ3 other char level 0", {1, 0, 0, 0}, 'A', 0xAC, kBase11, kNone},
    {"JQ3 other char level 14", {1, 0, 0, 14}, 'A', 0xAC, kAll, kNone},
    {"JQ3 '1' serial type", {1, 0, 0, 3}, '1', 0x14, kBase, 1},
    {"JQ3 '1' type 0x33", {1, 0, 0, 3}, '1', 0x33, kBase, 14},
    {"JQ3 '1' other type", {1, 0, 0, 3}, '1', 0xAC, kBase, kNone},
    {"JQ3 high nibble ignored", {0xF1, 0, 0, 5}, '2', 0xAC, kBase, 3},
    // Product lines 2 to 4 (Vexo): thresholds, then the variant by COS type.
    {"Vexo level 1 type 0x21", {2, 0, 0, 1}, '0', 0x21, {}, 12},
    {"Vexo level 2 type 0x18", {3, 0, 0, 2}, '0', 0x18, kBase, 5},
    {"Vexo level 7 type 0x35", {4, 0, 0, 7}, '0', 0x35, kBase11, 4},
    {"Vexo type 0x3D", {2, 0, 0, 0}, '0', 0x3D, {}, 4},
    {"Vexo type 0x3F", {2, 0, 0, 0}, '0', 0x3F, {}, 4},
    {"Vexo type 0x42", {2, 0, 0, 0}, '0', 0x42, {}, 16},
    {"Vexo type 0x96", {2, 0, 0, 0}, '0', 0x96, {}, 16},
    {"Vexo type 0x97", {2, 0, 0, 0}, '0', 0x97, {}, 16},
    {"Vexo type 0x4B", {2, 0, 0, 0}, '0', 0x4B, {}, 32},
    {"Vexo other type", {2, 0, 0, 0}, '0', 0xAC, {}, kNone},
    {"Vexo level 11: variant reported by the module",
     {2, 0, 0, 11},
     '0',
     0x21,
     kBase11And13,
     kNone},
    {"Vexo serial line 3", {3, 0, 0, 0}, '0', 0x12, {}, 5},
    {"Vexo serial line 4", {4, 0, 0, 0}, '0', 0x20, {}, 6},
    {"Vexo serial line 2 sub 0", {2, 0, 0, 0}, '0', 0x22, {}, 13},
    {"Vexo serial line 2 sub 2", {2, 2, 0, 0}, '0', 0x34, {}, 13},
    {"Vexo serial line 2 sub 3", {2, 3, 0, 0}, '0', 0x14, {}, 4},
    {"Vexo serial line 2 sub 1", {2, 1, 0, 0}, '0', 0x14, {}, kNone},
    // Product line 5 (KWD) and unknown lines.
    {"KWD", {5, 0, 0, 0}, '0', 0xAC, kBase11And13, kNone},
    {"unknown line 7", {7, 0, 0, 9}, '0', 0xAC, {}, kNone},
    {"unknown line 0", {0, 0, 0, 16}, '2', 0xAC, {}, kNone},
};

// GoogleTest finds this function through the namespace of Case, so it has to stay in the same
// namespace. It makes a failure print the description instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

// Needs no members, since a fresh feature record is built inside the test body for each case.
class FeatureRules : public ::testing::TestWithParam<Case> {};

TEST_P(FeatureRules, FlagsAndVariant) {
    const Case& c = GetParam();
    // The identification is the last 16 bytes of the serial-number field.
    _COSAPI_DevInfo info{};
    // No case uses '9' as its variant, so reading the character from a wrong position gives a
    // value other than the intended one.
    std::memset(info.pbSerialNumber, '9', sizeof(info.pbSerialNumber));
    // Byte 22 of the field is index 6 of the 16 bytes passed below, because the call starts at
    // offset 16.
    info.pbSerialNumber[22] = static_cast<uint8_t>(c.variant);
    std::memcpy(info.pbCOSVersion, c.version, 4);

    COSFeature_FPModule feature;
    EXPECT_EQ(feature.setFeatures(static_cast<_COSAPI_COSTYPE>(c.cosType), info.pbCOSVersion, 4,
                                  info.pbSerialNumber + 16, 16),
              cosret::OK);
    // An exact comparison, so a flag too many fails just like a missing one.
    EXPECT_EQ(flagsOf(feature), c.flags);
    EXPECT_EQ(feature.m_productID, c.customer);
}

INSTANTIATE_TEST_SUITE_P(Cases, FeatureRules, ::testing::ValuesIn(kFeatureCases),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             // Test names may hold only letters, digits and underscores, and the
                             // descriptions contain spaces and quotes, so the index is used.
                             // Inserting a case renumbers the ones after it.
                             return "case" + std::to_string(i.index);
                         });

TEST(FeatureRecord, StartsClearWithNoVariant) {
    COSFeature_FPModule feature;
    EXPECT_TRUE(flagsOf(feature).empty());
    EXPECT_EQ(feature.m_productID, kNone);
}

TEST(FeatureRecord, ShortOrMissingInputIsRefused) {
    const unsigned char info[16] = {};
    for (unsigned char line = 1; line <= 5; ++line) {
        const unsigned char version[3] = {line, 0, 16};
        COSFeature_FPModule feature;
        EXPECT_EQ(feature.setFeatures(USB_MOC_TR560, version, 3, info, 16), cosret::ARGUMENTBAD)
            << int(line);
        EXPECT_EQ(feature.m_productID, kNone);
    }
    const unsigned char version[4] = {1, 0, 0, 16};
    COSFeature_FPModule feature;
    // The four calls share one record and spoil one argument at a time: missing version, empty
    // version, identification one byte short, and missing identification. The flags are checked
    // once at the end, since a refused call must leave no trace.
    EXPECT_EQ(feature.setFeatures(USB_MOC_TR560, nullptr, 4, info, 16), cosret::ARGUMENTBAD);
    EXPECT_EQ(feature.setFeatures(USB_MOC_TR560, version, 0, info, 16), cosret::ARGUMENTBAD);
    EXPECT_EQ(feature.setFeatures(USB_MOC_TR560, version, 4, info, 15), cosret::ARGUMENTBAD);
    EXPECT_EQ(feature.setFeatures(USB_MOC_TR560, version, 4, nullptr, 16), cosret::ARGUMENTBAD);
    EXPECT_TRUE(flagsOf(feature).empty());
}

TEST(FeatureRecord, ASecondCallOnlyAddsFlags) {
    // The seventh character, index 6, is the variant; the remaining bytes are zero.
    const unsigned char info[16] = {'0', '0', '0', '0', '0', '0', '2'};
    const unsigned char high[4] = {1, 0, 0, 16};
    const unsigned char low[4] = {1, 0, 0, 5};
    COSFeature_FPModule feature;
    ASSERT_EQ(feature.setFeatures(USB_MOC_TR560, high, 4, info, 16), cosret::OK);
    // In the table, '2' at level 5 yields just 8, 9 and 10, yet the flags from level 16 remain. A
    // record reused for another device would therefore keep the old device's flags, so a fresh one
    // is needed.
    ASSERT_EQ(feature.setFeatures(USB_MOC_TR560, low, 4, info, 16), cosret::OK);
    EXPECT_EQ(flagsOf(feature), kAll);
}

TEST(FeatureRecord, MultiCardReaderAcceptsOnlyALongEnoughVersion) {
    COSFeature_USBMultiCard feature;
    const unsigned char version[4] = {1, 2, 3, 4};
    // This overload takes no COS type and accepts a missing identification; four version bytes are
    // enough and three are not.
    EXPECT_EQ(feature.setFeatures(version, 4, nullptr, 0), cosret::OK);
    EXPECT_EQ(feature.setFeatures(version, 3, nullptr, 0), cosret::ARGUMENTBAD);
    EXPECT_EQ(feature.setFeatures(nullptr, 4, nullptr, 0), cosret::ARGUMENTBAD);
    // The overload with a COS type is refused here even though its version is valid.
    EXPECT_EQ(feature.setFeatures(USB_MOC_TR560, version, 4, nullptr, 0), cosret::NOT_SUPPORTED);
    // The first byte in memory of the 16-bit value 1 is 1 on a little-endian host and 0 on a
    // big-endian one, so the expected value follows the machine that runs the test.
    const uint16_t probe = 1;
    EXPECT_EQ(feature.m_hostLittleEndian, *reinterpret_cast<const uint8_t*>(&probe));
    EXPECT_EQ(feature.m_reserved, 0);
}

}  // namespace
