/*
 * Checks the text returned for result codes, with named codes next to unnamed neighbours so that a
 * shifted table entry or a wrong range limit shows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "service/TR_Util.h"

namespace {

// The code is unsigned because values from 0x80000000 up do not fit a 32-bit int; the test casts
// them for the call.
struct RetNameCase {
    uint32_t code;
    const char* name;
};

// gtest finds this by argument-dependent lookup, so it must stay in the struct's namespace. A
// failing case then shows its code in hex.
void PrintTo(const RetNameCase& c, std::ostream* os) {
    *os << std::hex << c.code;
}

class ServiceRetStringTest : public ::testing::TestWithParam<RetNameCase> {};

TEST_P(ServiceRetStringTest, NamesCode) {
    EXPECT_STREQ(TR_Util_GetCOSAPIRetString(static_cast<int>(GetParam().code)), GetParam().name);
}

// 0x8000003B has a name and 0x8000003C has none; 0x80000054 and 0x80000055 are the reverse.
// 0xFFFFFFFF arrives as -1 and gets the fallback text.
INSTANTIATE_TEST_SUITE_P(Table, ServiceRetStringTest,
                         ::testing::Values(RetNameCase{0, "OK"}, RetNameCase{0x80000001, "UNKOWN"},
                                           RetNameCase{0x80000006, "3RD_LIB_LOAD_FAIL"},
                                           RetNameCase{0x8000002C, "DEV_STATE_INVALID"},
                                           RetNameCase{0x8000003B, "DEV_LE_INVALID"},
                                           RetNameCase{0x8000003C, "unknown error type"},
                                           RetNameCase{0x80000054, "unknown error type"},
                                           RetNameCase{0x80000055, "DEV_FP_WAIT_FINGEROFF"},
                                           RetNameCase{0x8000005A, "unknown error type"},
                                           RetNameCase{0x8000005E, "DEV_FP_NOT_FULL_FINGER_ACCEPT"},
                                           RetNameCase{0x8000005F, "DEV_FP_SIMILAR"},
                                           RetNameCase{0x80000060, "unknown error type"},
                                           RetNameCase{0x80000061, "unknown error type"},
                                           RetNameCase{1, "unknown error type"},
                                           RetNameCase{0x80000000, "unknown error type"},
                                           RetNameCase{0xFFFFFFFF, "unknown error type"}));

}  // namespace
