/*
 * Table tests for roro_ret_convert, which turns an integer result into a COSAPI_RET: listed
 * results must give their own code, and others must give UNKOWN.
 */
#include <gtest/gtest.h>

#include "COSAPI/fpmodule/RoroRetConvert.h"

namespace {

TEST(RoroRetConvert, EveryListedResultHasItsCode) {
    // The sign is part of the result: 2 is OK but -2 is NO_FINGER, and 4 is a good finger but -4
    // is HOST_MEMORY. Only 7 and -7 agree here.
    const struct {
        int result;
        COSAPI_RET code;
    } cases[] = {
        {0, cosret::OK},
        {2, cosret::OK},
        {101, cosret::OK},
        {103, cosret::OK},
        {1, cosret::DEV_FP_GOOD_FINGER},
        {4, cosret::DEV_FP_GOOD_FINGER},
        {3, cosret::DEV_FP_REDUNDANT},
        {7, cosret::DEV_FP_REDUNDANT},
        {-7, cosret::DEV_FP_REDUNDANT},
        {-1004, cosret::DEV_FP_REDUNDANT},
        {-1, cosret::DEV_FP_BAD_IMAGE},
        {-1002, cosret::DEV_FP_BAD_IMAGE},
        {-2, cosret::DEV_FP_NO_FINGER},
        {-1019, cosret::DEV_FP_NO_FINGER},
        {104, cosret::DEV_FP_COMMON_ERROR},
        {406, cosret::DEV_FP_COMMON_ERROR},
        {-1024, cosret::DEV_FP_COMMON_ERROR},
        {-4, cosret::HOST_MEMORY},
        {-1009, cosret::HOST_MEMORY},
        {-1001, cosret::DEV_TIMEOUT},
        {-1010, cosret::IN_DATA_INVALID},
        {408, cosret::IN_DATA_INVALID},
        {-1013, cosret::PERMISSION_INVALID},
        {407, cosret::CONNECT_FAIL},
        {-1027, cosret::CRYPTO_FAIL},
        {-1026, cosret::DEV_STATE_INVALID},
        {-1889, cosret::ARGUMENTBAD},
        {-1028, cosret::ARGUMENTBAD},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roro_ret_convert(c.result), c.code) << c.result;
    }
}

TEST(RoroRetConvert, UnlistedResultsAreUnknown) {
    // Many of these sit right beside listed values, such as 102 between 101 and 103, so a
    // conversion by ranges would fail here.
    for (int result : {8, 100, 102, 105, -5, -6, -10, -1000, -1005, -1011, -1031, 409, -1890}) {
        EXPECT_EQ(roro_ret_convert(result), cosret::UNKOWN) << result;
    }
}

}  // namespace
