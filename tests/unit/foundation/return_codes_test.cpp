/*
 * Pins down how return codes are translated between the CommUtil, DeviceIo and library families,
 * which texts belong to them, which codes count as in progress, and what the two trace calls
 * print. The conversion tests compare the library with expectations written out here: a table of
 * pairs for DeviceIo codes and two range functions for CommUtil codes. Codes appear as plain
 * numbers, so a renumbered code makes a test fail. The tests share only constant data and pure
 * functions and do not depend on each other's order.
 */
#include <gtest/gtest.h>

#include <string>

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"
#include "COSAPI/DeviceIo/DeviceIoRet.h"

namespace {

struct Conversion {
    uint32_t from;
    uint32_t to;
};

// DeviceIo code -> library code, every named code and the ranges around them.
const Conversion kDeviceIoTable[] = {
    {0, 0},
    {0x80000001, 0x80000001},
    {0x80000002, 0x80000002},
    {0x80000003, 0x80000003},
    {0x80000004, 0x80000006},
    {0x80000005, 0x80000007},
    {0x80000006, 0x80000008},
    {0x80000007, 0x80000009},
    {0x80000008, 0x8000000A},
    {0x80000009, 0x8000000B},
    {0x8000000A, 0x8000000C},
    {0x8000000B, 0x8000000D},
    {0x8000000C, 0x8000000F},
    {0x8000000D, 0x80000010},
    {0x8000000E, 0x80000011},
    {0x8000000F, 0x80000012},
    {0x80000010, 0x80000013},
    {0x80000011, 0x80000014},
    {0x80000012, 0x80000019},
    {0x80000013, 0x8000001A},
    {0x80000014, 0x8000001B},
    {0x80000015, 0x8000001C},
    {0x80000016, 0x80000004},
    {0x80000017, 0x8000001D},
    {0x80000018, 0x80000001},
    {0x80000019, 0x80000001},
    {0x8000001A, 0x80000001},
    {0x80000000, 0x80000001},
    {0x00000013, 0x80000001},
    {0xFFFFFFFF, 0x80000001},
};

// Inputs without a meaning of their own, such as 0x80000000, 0x00000013 and 0xFFFFFFFF, must all
// come back as 0x80000001, so the table also holds the conversion's default in place.
TEST(ReturnCodes, DeviceIoConversionCoversEveryCode) {
    for (const Conversion& c : kDeviceIoTable) {
        EXPECT_EQ(COSCommon_DeviceIoRetConvert(c.from), c.to) << std::hex << c.from;
    }
}

// CommUtil code -> library code and -> DeviceIo code, over the whole range.
uint32_t expectedCommUtilToLibrary(uint32_t code) {
    // Success needs its own case, because the last return would turn 0 into the error 0x80000001.
    if (code == 0)
        return 0;
    if (code == 0x80000001)
        return 0x80000001;
    if (code == 0x80000002)
        return 0x80000002;
    // Six codes fold into one here, so the original code cannot be recovered from the result.
    if (code >= 0x80000003 && code <= 0x80000008)
        return 0x8000000B;
    if (code == 0x80000009)
        return 0x8000000C;
    // This code and the next one map in crossed order, 0x8000000A to 0x80000009 and 0x8000000B to
    // 0x80000008, so no fixed offset could replace the cases.
    if (code == 0x8000000A)
        return 0x80000009;
    if (code == 0x8000000B)
        return 0x80000008;
    if (code >= 0x8000000C && code <= 0x8000000E)
        return 0x80000019;
    if (code >= 0x8000000F && code <= 0x80000012)
        return 0x8000000B;
    if (code >= 0x80000013 && code <= 0x8000001B)
        return 0x80000019;
    // Takes whatever no range claimed: 0x80000000, values below it, and 0x8000001C onwards.
    return 0x80000001;
}

// Coarser than the library mapping: 0x8000000B ends in the default here but has its own library
// code. Going on from DeviceIo to the library can therefore differ from the direct conversion.
// 0x80000004 gives 0x80000009 and then 0x8000000B, the same as directly, while 0x8000000B gives
// 0x80000001 instead of 0x80000008.
uint32_t expectedCommUtilToDeviceIo(uint32_t code) {
    if (code == 0)
        return 0;
    if (code == 0x80000002)
        return 0x80000002;
    if (code >= 0x80000003 && code <= 0x80000008)
        return 0x80000009;
    if (code == 0x80000009)
        return 0x8000000A;
    if (code >= 0x8000000C && code <= 0x8000000E)
        return 0x80000012;
    return 0x80000001;
}

TEST(ReturnCodes, CommUtilConversionsCoverEveryCode) {
    // Runs through 35 values, from two below 0x80000000 to five past 0x8000001B, the last code
    // with a case of its own, so both edges are crossed.
    for (uint32_t code = 0x7FFFFFFE; code <= 0x80000020; ++code) {
        EXPECT_EQ(COSCommon_CommUtilRetConvert(code), expectedCommUtilToLibrary(code))
            << std::hex << code;
        EXPECT_EQ(DEVComm_CommUtilRetConvert(code), expectedCommUtilToDeviceIo(code))
            << std::hex << code;
    }
    // Zero lies far outside the loop and has to be checked separately.
    EXPECT_EQ(COSCommon_CommUtilRetConvert(0), 0u);
    EXPECT_EQ(DEVComm_CommUtilRetConvert(0), 0u);
}

// These results bypass the expectation functions, so a mistake made both there and in the library
// would still show for these codes.
TEST(ReturnCodes, CommUtilConversionSpotValues) {
    EXPECT_EQ(COSCommon_CommUtilRetConvert(0x8000000B), 0x80000008u);
    EXPECT_EQ(COSCommon_CommUtilRetConvert(0x80000009), 0x8000000Cu);
    EXPECT_EQ(COSCommon_CommUtilRetConvert(0x80000010), 0x8000000Bu);
    EXPECT_EQ(COSCommon_CommUtilRetConvert(0x8000001B), 0x80000019u);
    EXPECT_EQ(COSCommon_CommUtilRetConvert(0x8000001C), 0x80000001u);
    EXPECT_EQ(DEVComm_CommUtilRetConvert(0x8000000B), 0x80000001u);
    EXPECT_EQ(DEVComm_CommUtilRetConvert(0x80000004), 0x80000009u);
    EXPECT_EQ(DEVComm_CommUtilRetConvert(0x8000000D), 0x80000012u);
}

struct Named {
    uint32_t code;
    const char* name;
};

// Probes both sides of the gaps: 0x8000003B has a name and 0x8000003C has none, 0x80000055 stands
// alone between unnamed neighbours, and 0x80000061 is the last named code.
TEST(ReturnCodes, LibraryNames) {
    const Named table[] = {
        {0, "OK"},
        {0x80000001, "UNKOWN"},
        {0x80000006, "3RD_LIB_LOAD_FAIL"},
        {0x8000001A, "DEV_TIMEOUT"},
        {0x8000003B, "DEV_LE_INVALID"},
        {0x8000003C, "unknown error type"},
        {0x80000040, "unknown error type"},
        {0x80000054, "unknown error type"},
        {0x80000055, "DEV_FP_WAIT_FINGEROFF"},
        {0x80000056, "unknown error type"},
        {0x8000005D, "unknown error type"},
        {0x8000005E, "DEV_FP_NOT_FULL_FINGER_ACCEPT"},
        {0x80000061, "DEV_FP_VERIFY_OK_WITHOUT_AUTH"},
        {0x80000062, "unknown error type"},
        {0x80000000, "unknown error type"},
        {0x00000001, "unknown error type"},
        {0xFFFFFFFF, "unknown error type"},
    };
    for (const Named& n : table) {
        EXPECT_STREQ(COSCommon_GetCOSReturnString(n.code), n.name) << std::hex << n.code;
    }
}

TEST(ReturnCodes, EveryNamedLibraryCodeHasADistinctName) {
    for (uint32_t code = 0x80000001; code <= 0x80000061; ++code) {
        std::string name = COSCommon_GetCOSReturnString(code);
        // The unnamed stretches are 0x8000003C to 0x80000054 and 0x80000056 to 0x8000005D. The
        // last condition needs no upper limit because the loop stops at 0x80000061.
        bool named = code <= 0x8000003B || code == 0x80000055 || code >= 0x8000005E;
        EXPECT_EQ(name != "unknown error type", named) << std::hex << code;
        // The name table starts at code 0x80000001, hence the subtraction: 0x80000061 reads entry
        // 96.
        EXPECT_STRNE(cosret::kNames[code - 0x80000001], "") << std::hex << code;
    }
    // Entry 63 keeps a text of its own although the lookup answers "unknown error type" for
    // 0x80000040.
    EXPECT_STREQ(cosret::kNames[0x80000040 - 0x80000001], "APP_NOT_FOUND");
}

// The high bit is part of the code: 0x80000013 has a name, 0x00000013 has none.
TEST(ReturnCodes, DeviceIoNames) {
    const Named table[] = {
        {0, "OK"},
        {0x80000001, "UNKOWN"},
        {0x80000004, "3RD_LIB_LOAD_FAIL"},
        {0x8000000A, "CALL_NOT_SUPPORTED"},
        {0x80000013, "TIMEOUT"},
        {0x80000019, "DEV_COMMUNICATE_INTER"},
        {0x8000001A, "unknown error type"},
        {0x80000000, "unknown error type"},
        {0x00000013, "unknown error type"},
    };
    for (const Named& n : table) {
        EXPECT_STREQ(COSCommon_GetDeviceReturnString(n.code), n.name) << std::hex << n.code;
    }
}

// The count and the list work together: ten hits in the sweep, and ten distinct listed codes that
// all hit, leave no room for another code in that range.
TEST(ReturnCodes, InProgressSet) {
    const uint32_t inProgress[] = {0x8000001B, 0x8000001F, 0x80000020, 0x80000022, 0x80000023,
                                   0x80000024, 0x80000055, 0x8000005E, 0x8000005F, 0x80000060};
    int count = 0;
    for (uint32_t code = 0x80000000; code <= 0x80000070; ++code) {
        count += cosret::isInProgress(code) ? 1 : 0;
    }
    EXPECT_EQ(count, 10);
    for (uint32_t code : inProgress) {
        EXPECT_TRUE(cosret::isInProgress(code)) << std::hex << code;
    }
    EXPECT_FALSE(cosret::isInProgress(0));
}

TEST(ReturnCodes, TraceStubsRefuseNullTexts) {
    // 0x80000002 does not fit a positive 32-bit int, so the expected value is cast to the negative
    // number with the same bits.
    EXPECT_EQ(COSCommon_EntryStub(nullptr, "f", 1), static_cast<int>(0x80000002));
    EXPECT_EQ(COSCommon_ExitStub("file", nullptr, 1), static_cast<int>(0x80000002));
    // Capturing starts after the refused calls, so only the output of the two accepted ones is
    // compared.
    testing::internal::CaptureStdout();
    EXPECT_EQ(COSCommon_EntryStub("file", "f", 7), 0);
    EXPECT_EQ(COSCommon_ExitStub("file", "f", 8), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nfile: Enter f, Line 7\nfile: Exit f, Line 8\n\n");
}

}  // namespace
