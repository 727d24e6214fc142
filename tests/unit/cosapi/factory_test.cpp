/*
 * Checks the mapping between COS types and device types in both directions, and what the factory
 * answers for types it cannot build. Fixed rows are compared first; then a walk over the whole
 * type range confirms that the two directions agree. The remaining tests settle what the out
 * parameters hold after a count query, a short buffer or an error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSFactory.h"
#include "COSAPI/COSFactory_Table.h"
#include "COSAPI/COSInstance.h"
#include "COSAPI/CommonCore.h"

namespace {

// Gives the types in the order of the factory's list. An error yields an empty vector, which
// cannot equal the non-empty lists expected below, so a failed lookup still fails the comparison.
std::vector<uint32_t> listOf(_DEV_DEVTYPE devType) {
    _COSAPI_COSTYPE list[kMaxCOSTypesPerDevice] = {};
    // Goes in as the room in the array and comes back as the number of entries written, which
    // bounds the copy below.
    unsigned long count = kMaxCOSTypesPerDevice;
    if (COSFactory::cosTypesFromDevType(devType, list, &count) != cosret::OK) {
        return {};
    }
    return std::vector<uint32_t>(list, list + count);
}

// In a row that expects an error, devType is only a filler and is not compared.
struct DevTypeCase {
    uint32_t cosType;
    COSAPI_RET ret;
    _DEV_DEVTYPE devType;
};

TEST(Factory, DeviceTypeOfCOSTypes) {
    const DevTypeCase cases[] = {
        {0x00, cosret::OK, 0x05},
        {0x01, cosret::OK, 0x06},
        {0x14, cosret::OK, 0x14},
        {0x18, cosret::OK, 0x1D},
        {0x4C, cosret::OK, 0x41},
        {0xA0, cosret::OK, 0x5F},
        {0xAD, cosret::OK, 0x6A},
        {0xE0, cosret::OK, 0x5B},
        {0xE3, cosret::OK, 0x14},
        {0x02, cosret::DEV_TYPE_UNSUPPORT, 0},
        {0x1C, cosret::DEV_TYPE_UNSUPPORT, 0},
        {0xE4, cosret::DEV_TYPE_UNSUPPORT, 0},
    };
    for (const DevTypeCase& c : cases) {
        // Marks the value as untouched: type 0x00 must turn it into 0x05, while the unsupported
        // 0x02 must leave it at -1.
        _DEV_DEVTYPE out = -1;
        EXPECT_EQ(COSAPI_DevTypeFromCOSType(static_cast<_COSAPI_COSTYPE>(c.cosType), &out), c.ret)
            << std::hex << c.cosType;
        EXPECT_EQ(out, c.ret == cosret::OK ? c.devType : -1) << std::hex << c.cosType;
    }
    EXPECT_EQ(COSAPI_DevTypeFromCOSType(USB_MOC_TR560, nullptr), cosret::ARGUMENTBAD);
}

// The order of the list counts, as vectors compare element by element: device type 0x74 has 0xC6
// before 0xC5.
struct ListCase {
    _DEV_DEVTYPE devType;
    std::vector<uint32_t> list;
};

TEST(Factory, ListsOfTheBuiltInAndOddDeviceTypes) {
    const ListCase cases[] = {
        {0x5F, {0xA0}},
        {0x6A, {0xAC, 0xAD, 0xAE, 0xB9, 0xC2, 0xD1, 0xE1, 0xE2}},
        {0x6D, {0xB2, 0xB3, 0xB4}},
        {0x74, {0xC6, 0xC5, 0xC7, 0xC8, 0xCD}},
        {0x75, {0xCA, 0xC9, 0xCB, 0xCC, 0xCE}},
        {0x40, {0x4A, 0x7B, 0x89}},
        {0x41, {0x4B}},
        {0x42, {0x4D, 0x54, 0xA1}},
        {0x23, {0x24, 0x2D, 0x25}},
        {0x0B, {0x07, 0x28, 0x29}},
    };
    for (const ListCase& c : cases) {
        EXPECT_EQ(listOf(c.devType), c.list) << std::hex << c.devType;
    }
    // This list is long, so only its length and its two ends are checked.
    const std::vector<uint32_t> serial = listOf(0x14);
    ASSERT_EQ(serial.size(), 21u);
    EXPECT_EQ(serial.front(), 0x14u);
    EXPECT_EQ(serial.back(), 0xE3u);
}

// Every type with a device type is listed under it, but the two that the lists leave out.
TEST(Factory, ListsAndDeviceTypesAgree) {
    for (uint32_t type = 0; type <= kCOSTypeLast; ++type) {
        _DEV_DEVTYPE devType = 0;
        if (COSAPI_DevTypeFromCOSType(static_cast<_COSAPI_COSTYPE>(type), &devType) != cosret::OK) {
            // A type without a device type has no list in which it could appear.
            continue;
        }
        const std::vector<uint32_t> list = listOf(devType);
        const bool listed = std::find(list.begin(), list.end(), type) != list.end();
        // Type 0x4C shows the exception: it maps to device type 0x41, yet the list of 0x41 holds
        // 0x4B alone.
        EXPECT_EQ(listed, type != 0x4C && type != 0x4E) << std::hex << type;
    }
}

TEST(Factory, CountQueryAndUnknownDeviceTypes) {
    // A null list asks for the count alone. The 99 must become 8 for a known device type and must
    // stay 99 for an unknown one.
    unsigned long count = 99;
    EXPECT_EQ(COSAPI_COSTypesFromDevType(0x6A, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 8u);
    count = 99;
    EXPECT_EQ(COSAPI_COSTypesFromDevType(0x19, nullptr, &count), cosret::DEV_TYPE_UNSUPPORT);
    EXPECT_EQ(COSAPI_COSTypesFromDevType(0x66, nullptr, &count), cosret::DEV_TYPE_UNSUPPORT);
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(COSAPI_COSTypesFromDevType(0x6A, nullptr, nullptr), cosret::ARGUMENTBAD);
}

TEST(Factory, ListNeverWritesPastTheCallersRoom) {
    _COSAPI_COSTYPE list[8];
    // 0xFF is not in the list of 0x6A, so any entry written by the failing call would show.
    std::fill(std::begin(list), std::end(list), static_cast<_COSAPI_COSTYPE>(0xFF));
    // One short of the eight entries needed. The call must report 8 and write nothing, not even
    // the seven that would fit.
    unsigned long count = 7;
    EXPECT_EQ(COSAPI_COSTypesFromDevType(0x6A, list, &count), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 8u);
    for (_COSAPI_COSTYPE t : list) {
        EXPECT_EQ(t, 0xFFu);
    }
    count = 8;
    EXPECT_EQ(COSAPI_COSTypesFromDevType(0x6A, list, &count), cosret::OK);
    // With room for exactly eight, the last slot is filled too; it holds 0xE2, the end of the list
    // for 0x6A.
    EXPECT_EQ(list[7], USB_MOC_SECURE_TR560);
}

TEST(Factory, TypesWithoutACoreBuildNothing) {
    for (uint32_t type : {0x12u, 0x39u, 0xE4u, 0x1Cu}) {
        // The marker 0x1 brings out a difference between the two calls: getCommonCore leaves the
        // out pointer alone on failure, while getCOSInstance sets it to null.
        CommonCore* core = reinterpret_cast<CommonCore*>(0x1);
        EXPECT_EQ(COSFactory::getCommonCore(static_cast<_COSAPI_COSTYPE>(type), &core),
                  cosret::NOT_SUPPORTED);
        EXPECT_EQ(core, reinterpret_cast<CommonCore*>(0x1));
        COSInstance* instance = reinterpret_cast<COSInstance*>(0x1);
        EXPECT_EQ(
            COSFactory::getCOSInstance(nullptr, static_cast<_COSAPI_COSTYPE>(type), &instance),
            cosret::NOT_SUPPORTED);
        EXPECT_EQ(instance, nullptr);
    }
    EXPECT_EQ(COSFactory::getCommonCore(USB_MOC_TR560, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(COSFactory::getCOSInstance(nullptr, USB_MOC_TR560, nullptr), cosret::ARGUMENTBAD);
    // Releasing null counts as success, so a caller need not test the pointer first.
    EXPECT_EQ(COSFactory::releaseCOSInstance(nullptr), cosret::OK);
}

}  // namespace
