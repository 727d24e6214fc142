#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "service/TR_Util.h"

namespace {

struct NameCase {
    uint32_t code;
    const char* name;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << std::hex << c.code;
}

class ServiceRetStringTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ServiceRetStringTest, NamesCode) {
    EXPECT_STREQ(TR_Util_GetCOSAPIRetString(static_cast<int>(GetParam().code)), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServiceRetStringTest,
    ::testing::Values(
        NameCase{0, "OK"}, NameCase{0x80000001, "UNKOWN"},
        NameCase{0x80000006, "3RD_LIB_LOAD_FAIL"}, NameCase{0x8000002C, "DEV_STATE_INVALID"},
        NameCase{0x8000003B, "DEV_LE_INVALID"}, NameCase{0x8000003C, "unknown error type"},
        NameCase{0x80000054, "unknown error type"}, NameCase{0x80000055, "DEV_FP_WAIT_FINGEROFF"},
        NameCase{0x8000005A, "unknown error type"},
        NameCase{0x8000005E, "DEV_FP_NOT_FULL_FINGER_ACCEPT"},
        NameCase{0x8000005F, "DEV_FP_SIMILAR"}, NameCase{0x80000060, "unknown error type"},
        NameCase{0x80000061, "unknown error type"}, NameCase{1, "unknown error type"},
        NameCase{0x80000000, "unknown error type"}, NameCase{0xFFFFFFFF, "unknown error type"}));

}  // namespace
