/*
 * Checks the lookups that turn status codes, COS types, product ids and small state values into
 * text, and the conversion of utility codes into library statuses. Most tests walk a table of
 * inputs and expected results, chosen at the edges of the assigned ranges and in the gaps between
 * them. Two others sweep a whole range, one for duplicate names and one for missing names. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/TestUtil.h"

namespace {

using namespace trftools;

// One status code with the text expected from each lookup. The two columns are separate because
// they can disagree: 0x80000048 has an English name but falls back in Chinese.
struct CodeName {
    COSAPI_RET code;
    const char* english;
    const char* chinese;
};

TEST(ToolsNames, StatusNamesInBothLanguages) {
    const char* unknown = "unknown error type";
    // 0x8000003B ends the first block and 0x8000003C is just past it. The later names are checked
    // together with unnamed neighbours such as 0x80000054 and 0x8000005D. Some codes give their
    // English identifier in the Chinese lookup too.
    const CodeName cases[] = {
        {0, "OK", "成功"},
        {0x80000001, "UNKOWN", "未知错误"},
        {0x80000011, "ENUM_FAIL", "枚举失败"},
        {0x80000024, "DEV_FP_GOOG_FINGER", "单次录入成功"},
        {0x80000034, "DEV_DATA_NOT_FOUND", "设备数据未找到"},
        {0x80000035, "DATA_LEN_ERROR", "DATA_LEN_ERROR"},
        {0x8000003B, "DEV_LE_INVALID", "DEV_LE_INVALID"},
        {0x8000003C, unknown, unknown},
        {0x80000047, unknown, unknown},
        {0x80000048, "ASYM_VERIFY_ERROR", unknown},
        {0x80000054, unknown, unknown},
        {0x80000055, "DEV_FP_WAIT_FINGEROFF", "DEV_FP_WAIT_FINGEROFF"},
        {0x8000005D, unknown, unknown},
        {0x8000005E, "DEV_FP_NOT_FULL_FINGER_ACCEPT", "DEV_FP_NOT_FULL_FINGER_ACCEPT"},
        {0x8000005F, "DEV_FP_SIMILAR", "DEV_FP_SIMILAR"},
        {0x80000060, "DEV_FP_MULTI_FINGER", "DEV_FP_MULTI_FINGER"},
        {0x80000061, unknown, unknown},
        {0x80000000, unknown, unknown},
        {1, unknown, unknown},
        {0xFFFFFFFF, unknown, unknown},
    };
    for (const CodeName& c : cases) {
        EXPECT_STREQ(getReturnString(c.code), c.english) << std::hex << c.code;
        EXPECT_STREQ(getReturnCNString(c.code), c.chinese) << std::hex << c.code;
    }
}

TEST(ToolsNames, EveryCodeOfTheFirstBlockHasItsOwnName) {
    std::vector<std::string> english;
    std::vector<std::string> chinese;
    // The block runs from 0x80000001 to 0x8000003B, which is 59 codes.
    for (COSAPI_RET code = 0x80000001; code <= 0x8000003B; ++code) {
        english.push_back(getReturnString(code));
        chinese.push_back(getReturnCNString(code));
    }
    // Comparing each pair also catches missing names, because two unnamed codes would share the
    // fallback text.
    for (size_t i = 0; i < english.size(); ++i) {
        for (size_t j = i + 1; j < english.size(); ++j) {
            EXPECT_NE(english[i], english[j]) << i << " " << j;
            EXPECT_NE(chinese[i], chinese[j]) << i << " " << j;
        }
    }
}

TEST(ToolsNames, COSTypeTable) {
    // Names need not be unique here: 80 and 81 share one. 174 is a gap inside the range, and 228
    // is the first value after the last named one, 227.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "HID_EWALLET_ENTERPRISE"},
        {2, "HID_EWALLET_DOVE"},
        {8, "HID_D9"},
        {25, "USB_WBF"},
        {80, "USB_MOH_8QYR"},
        {81, "USB_MOH_8QYR"},
        {172, "USB_MOC_TR560"},
        {173, "USB_MOH_TR560"},
        {185, "USB_WBF_TR560_LOADER"},
        {188, "5813_TALVEN_TFCARD"},
        {194, "USB_MOC_DATA_TR560"},
        {227, "SERIAL_FPMODULE2_LOADER"},
        {174, "unknown cos type"},
        {228, "unknown cos type"},
        {0xFFFFFFFF, "unknown cos type"},
    };
    for (const auto& [type, name] : cases) {
        EXPECT_STREQ(getCOSTypeString(static_cast<_COSAPI_COSTYPE>(type)), name) << type;
    }
}

TEST(ToolsNames, COSTypeTableLeavesExactlyTheUnassignedValuesUnnamed) {
    // 22 of the 228 values have no name. Naming one of them, or dropping a name elsewhere, must be
    // matched by a change to this list.
    const std::vector<uint32_t> expected = {28,  49,  60,  62,  69,  70,  94,  96,  97,  103, 107,
                                            108, 126, 128, 130, 139, 174, 189, 192, 207, 221, 222};
    std::vector<uint32_t> unnamed;
    for (uint32_t type = 0; type < 228; ++type) {
        if (std::string(getCOSTypeString(static_cast<_COSAPI_COSTYPE>(type))) ==
            "unknown cos type") {
            unnamed.push_back(type);
        }
    }
    EXPECT_EQ(unnamed, expected);
}

TEST(ToolsNames, ProductIdTable) {
    // 0xFFFF is named INVALID, but 0x1FFFF, which has the same low 16 bits, is not, so the id is
    // compared in full.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "G742_CORBY"}, {21, "TR731_CARVELIX"}, {22, "UNKOWN"},      {23, "UNKOWN"},
        {24, "XQZ_2R71"},  {27, "UNKOWN"},         {55, "TR560_QKD"},   {56, "TR387_B"},
        {57, "UNKOWN"},    {0xFFFE, "UNKOWN"},     {0xFFFF, "INVALID"}, {0x1FFFF, "UNKOWN"},
    };
    for (const auto& [pid, name] : cases) {
        EXPECT_STREQ(getProductIDString(static_cast<_COSAPI_PID>(pid)), name) << pid;
    }
}

TEST(ToolsNames, SmallTablesReadTheLowByte) {
    // 0x102 has the low byte 2, so it reads as state 2. In the same way 0x202 gives 2, 0x101 gives
    // 1 and 0x100 gives 0.
    EXPECT_STREQ(getPINStateString(0x102), "PIN_LOCKED");
    EXPECT_STREQ(getPINStateString(0xFF), "PIN_INVALID_STATE");
    EXPECT_STREQ(getPINStateString(4), "unknown PIN state");
    EXPECT_STREQ(getFPStateString(0x202), "FP_UNSET");
    EXPECT_STREQ(getFPStateString(3), "unknown FP state");
    EXPECT_STREQ(getChainTypeString(0x101), "CHAIN_TYPE_FORMAL");
    EXPECT_STREQ(getChainTypeString(0), "unknown chain type");
    EXPECT_STREQ(getLifeCycleString(4), "LIFECYCLE_PRODUCE");
    EXPECT_STREQ(getLifeCycleString(3), "unknown life cycle");
    EXPECT_STREQ(getPinTypeString(0x100), "Admin");
    EXPECT_STREQ(getPinTypeString(1), "User");
    EXPECT_STREQ(getPinTypeString(2), "unknown");
}

TEST(ToolsNames, UtilityCodesBecomeLibraryStatuses) {
    // Runs of codes share a status, and the table lists the ends of each run: 3 to 8 and 0xF to
    // 0x12 become MUTEX_ERROR, 0xC to 0xE and 0x13 to 0x1B become CRYPTO_FAIL. Codes outside the
    // known range, such as 0x8000001C and 7, become UNKOWN.
    const std::pair<uint32_t, COSAPI_RET> cases[] = {
        {0, 0},
        {0x80000001, cosret::UNKOWN},
        {0x80000002, cosret::ARGUMENTBAD},
        {0x80000003, cosret::MUTEX_ERROR},
        {0x80000008, cosret::MUTEX_ERROR},
        {0x80000009, cosret::NOT_SUPPORTED},
        {0x8000000A, cosret::HOST_MEMORY},
        {0x8000000B, cosret::BUFFER_TOO_SMALL},
        {0x8000000C, cosret::CRYPTO_FAIL},
        {0x8000000E, cosret::CRYPTO_FAIL},
        {0x8000000F, cosret::MUTEX_ERROR},
        {0x80000012, cosret::MUTEX_ERROR},
        {0x80000013, cosret::CRYPTO_FAIL},
        {0x8000001B, cosret::CRYPTO_FAIL},
        {0x8000001C, cosret::UNKOWN},
        {7, cosret::UNKOWN},
    };
    for (const auto& [code, status] : cases) {
        EXPECT_EQ(test_util_CommUtilRetConvert(code), status) << std::hex << code;
    }
}

}  // namespace
