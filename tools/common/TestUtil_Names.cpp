/*
 * Turns status codes, device types, product numbers and state values into fixed display text.
 * Status codes are turned into a table index by subtracting cosret::UNKOWN, after a range check;
 * the other values are searched for in small tables of number and name through lookUp. A value
 * without a name gets a fallback text, so the lookups do not return null for it. The state, chain,
 * life cycle and PIN type functions look at the low byte only, whereas device types and product
 * numbers are compared in full.
 */
#include <cstddef>

#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

// Pairs a number with a string literal. The literals last as long as the program, so callers may
// keep the returned pointers and must not free them.
struct Name {
    uint32_t value;
    const char* name;
};

// Searches from the front and returns the first match, so the numbers may have gaps and need no
// sorting. The table size N is deduced from the array, which means a new row is picked up without
// changing a count elsewhere.
template <size_t N>
const char* lookUp(const Name (&table)[N], uint32_t value, const char* fallback) {
    for (const Name& entry : table) {
        if (entry.value == value) {
            return entry.name;
        }
    }
    return fallback;
}

// Shared by the English and the Chinese function, so an unnamed code reads the same in both.
const char kUnknownErrorType[] = "unknown error type";

// The tools' own spelling of the accepted-touch status.
const char kGoodFingerName[] = "DEV_FP_GOOG_FINGER";

// From UNKOWN (0x80000001) to DEV_DATA_NOT_FOUND (0x80000034), in order.
const char* const kChineseNames[] = {
    "未知错误",
    "参数错误",
    "通信失败",
    "权限无效",
    "文件未找到",
    "第三方库加载失败",
    "第三方库初始化失败",
    "缓冲区不足",
    "内存不足",
    "连接失败",
    "互斥量异常",
    "不支持的操作",
    "指令无效",
    "输入数据无效",
    "收到的数据无效",
    "注册表操作失败",
    "枚举失败",
    "设备名称超长",
    "设备名称解析失败",
    "设备类型无效",
    "设备数据缓冲区不足",
    "不支持的设备类型",
    "磁盘格式化失败",
    "函数未实现",
    "加解密失败",
    "超时失败",
    "等待中",
    "设备正忙",
    "设备功能无效",
    "指纹功能失败",
    "非指纹",
    "不完整的指纹",
    "无指纹特征",
    "图像质量差",
    "指纹重复",
    "单次录入成功",
    "设备存储已满",
    "指纹传感器错误",
    "设备存储错误",
    "PIN码验证失败",
    "操作取消",
    "需要验证PIN码",
    "设备PIN码已锁定",
    "设备状态无效",
    "指令执行失败",
    "设备鉴权失败",
    "PIN确认失败",
    "校验数据无效",
    "设备正在操作",
    "PIN码未初始化",
    "设备已经可用",
    "设备数据未找到",
};

// The subtraction 0x80000034 - 0x80000001 + 1 gives 0x34, so the table must have 52 entries. A
// missing or extra row stops the build, but two swapped rows would pass, and each code would then
// show the other's text. New rows must keep the order of the codes.
static_assert(sizeof(kChineseNames) / sizeof(kChineseNames[0]) ==
              cosret::DEV_DATA_NOT_FOUND - cosret::UNKOWN + 1);

// The numbers have gaps, for example at 28, 49 and 60, so the table is searched and cannot be
// indexed by type. A type in a gap is shown as "unknown cos type".
const Name kCOSTypeNames[] = {
    {0, "HID_EWALLET_ENTERPRISE"},
    {1, "HID_EWALLET_NIMBA"},
    {2, "HID_EWALLET_DOVE"},
    {3, "HID_EWALLET_ADMIN"},
    {4, "HID_EWALLET_BIO"},
    {5, "HID_COMMON_KEY"},
    {6, "HID_FPKEY"},
    {7, "HID_RUVORO"},
    {8, "HID_D9"},
    {9, "HID_SKF_KEY"},
    {10, "BLUETOOTH_EWALLET_BIO"},
    {11, "BLUETOOTH_COMMON"},
    {12, "TYPE_MASS_STORAGE"},
    {13, "MASS_VEXO_3639"},
    {14, "MASS_VEXO_3861"},
    {15, "MASS_VEXO_261"},
    {16, "HID_FPMODULEKEY"},
    {17, "MASS_FPDISK_VRKO"},
    {18, "SERIAL_FPMODULE"},
    {19, "MASS_BLOCKDISK"},
    {20, "SERIAL_AUTO_FPMODULE"},
    {21, "HID_MULTICARD_READER"},
    {22, "MASS_FPDISK_TYPE1"},
    {23, "MASS_FPDISK_LOADER"},
    {24, "HID_FP_MODULE"},
    {25, "USB_WBF"},
    {26, "MASS_FPDISK_TESTCOS"},
    {27, "CCID_COMMON"},
    {29, "MASS_FPDISK_TYPE2"},
    {30, "MASS_FPDISK_TYPE3"},
    {31, "HID_EWALLET_NIMBA_LOADER"},
    {32, "SERIAL_FPMODULE_LOADER"},
    {33, "MASS_CORBE_G517"},
    {34, "SERIAL_G742_LOADER"},
    {35, "HID_NOVAQ7_LOADER"},
    {36, "HID_NOVAQ7"},
    {37, "USB_MOH_NOVAQ7"},
    {38, "HID_WBF_LOADER"},
    {39, "MASS_CCORE_TFCARD"},
    {40, "HID_RUVORO_UKEY"},
    {41, "HID_RUVORO_KEYBOARD"},
    {42, "BLUETOOTH_KEYBOARD"},
    {43, "CCORE_TFCARD"},
    {44, "CCORE_BLOCKDISK"},
    {45, "HID_NOVAQ7_PURE"},
    {46, "MASS_CORBE_G517_PURE"},
    {47, "SERIAL_AUTO_FPMODULE_PURE"},
    {48, "HID_NOVAQ7_XQZ"},
    {50, "MASS_ZORVAT_DISK"},
    {51, "HID_NOVAQ7_BELNOR"},
    {52, "SERIAL_MOH_FPMODULE"},
    {53, "HID_GAVRIN"},
    {54, "USB_MOH_XQZ"},
    {55, "USB_MOCH_MOH_XQZ"},
    {56, "USB_MOCH_MOC_XQZ"},
    {57, "HID_MOCH_MOH_XQZ"},
    {58, "HID_MOCH_MOC_XQZ"},
    {59, "MASS_TAX_UDISK"},
    {61, "HID_HD_GAVRIN"},
    {63, "USB_MOS_GAVRIN"},
    {64, "USB_MOH_G744"},
    {65, "HID_MOCH_LOADER"},
    {66, "HID_VEIN_ZORVAT"},
    {67, "USB_MOH_7VEX"},
    {68, "HID_MOC_LOADER"},
    {71, "HID_G518"},
    {72, "HID_G518_LOADER"},
    {73, "HID_KELMAR"},
    {74, "USB_MOS_KELMAR"},
    {75, "USB_MOS_G743_OBQ"},
    {76, "USB_MOS_G743_OBQ_PURE"},
    {77, "USB_MOS_G743_KAVO"},
    {78, "USB_MOS_G743_KAVO_PURE"},
    {79, "USB_MOC_TOVA"},
    {80, "USB_MOH_8QYR"},
    {81, "USB_MOH_8QYR"},
    {82, "USB_MOC_958_7VEX"},
    {83, "USB_MOH_958_7VEX"},
    {84, "USB_MOC_G743_KAVO"},
    {85, "USB_MOC_958_TR"},
    {86, "USB_MOH_958_TR"},
    {87, "USB_MOC_DORVEN"},
    {88, "USB_MOH_DORVEN"},
    {89, "USB_MOC_XQZ_2R71"},
    {90, "USB_MOH_XQZ_2R71"},
    {91, "SERIAL_MOS_FPMODULE"},
    {92, "USB_MOC_G635"},
    {93, "USB_MOH_G635"},
    {95, "USB_MOH_TOVA"},
    {98, "USB_MOS_QKDPAD_MWZ41_PURE"},
    {99, "USB_MOS_QKDPAD_MWZ41"},
    {100, "USB_MOS_QKDPAD_JQ3_PURE"},
    {101, "USB_MOS_QKDPAD_JQ3"},
    {102, "SERIAL_BIOS_FPMODULE"},
    {104, "USB_MOC_VQ27"},
    {105, "USB_MOH_VQ27"},
    {106, "USB_MOH_TOVA96"},
    {109, "USB_MOH_SEMBRIN"},
    {110, "USB_MOH_SEMBRIN_PURE"},
    {111, "MOC_SHENZHEN_UVX"},
    {112, "MOC_QMS958"},
    {113, "USB_MOC_PYRANE"},
    {114, "USB_MOH_PYRANE"},
    {115, "USB_MOH_PYRANE_PURE"},
    {116, "HID_PYRANE_LOADER"},
    {117, "USB_MOC_DURAVEL"},
    {118, "USB_MOH_DURAVEL"},
    {119, "USB_MOH_DURAVEL_PURE"},
    {120, "USB_MOC_TR731"},
    {121, "USB_MOH_TR731"},
    {122, "USB_MOH_TR731_PURE"},
    {123, "USB_MOH_KELMAR"},
    {124, "USB_MOC_TR753"},
    {125, "USB_MOH_TR753"},
    {127, "USB_MOC_TR764"},
    {129, "USB_MOH_K471"},
    {131, "MOC_QMS958_PURE"},
    {132, "USB_MOC_TR742"},
    {133, "USB_MOH_TR742"},
    {134, "USB_MOH_TR742_PURE"},
    {135, "HID_TR742_LOADER"},
    {136, "HID_MOC_TR742"},
    {137, "USB_MOH_KELMAR_PURE"},
    {138, "USB_MOH_KEYBOARD"},
    {140, "HID_SKF_MOS_KEY"},
    {141, "USB_MOCK_SPI"},
    {142, "SERIAL_SIMPLE_FPMODULE"},
    {143, "USB_MOH_TR387_PURE"},
    {144, "SERIAL_MOH_80_FPMODULE"},
    {145, "HID_TR786_LOADER"},
    {146, "USB_MOH_R5J958D"},
    {147, "USB_MOH_R5J958D_PURE"},
    {148, "USB_MOC_TR775_PURE"},
    {149, "USB_MOC_TR775"},
    {150, "USB_VEIN_ZORVAT"},
    {151, "USB_VEIN_ZORVAT_PURE"},
    {152, "USB_MOH_TR808"},
    {153, "USB_MOH_TR808_PURE"},
    {154, "USB_MOH_TR9XX"},
    {155, "USB_MOH_TR9XX_PURE"},
    {156, "SERIAL_MOH_TR387_PURE"},
    {157, "SERIAL_MOH_TR387"},
    {158, "USB_MOH_TR387"},
    {159, "SERIAL_LOCK_MOC"},
    {160, "USB_BOOTLOADER"},
    {161, "USB_MOH_G743_KAVO"},
    {162, "USB_MOS_TR764"},
    {163, "HID_TR387_LOADER"},
    {164, "USB_MOCH_FIDO_7VEX_PURE"},
    {165, "USB_MOC_FIDO_7VEX"},
    {166, "USB_MOH_FIDO_7VEX"},
    {167, "USB_MOH_TR9XX_SIX"},
    {168, "USB_MOH_TR9XX_SIX_PURE"},
    {169, "USB_SKF_KEY"},
    {170, "USB_SKF_MOH_PURE"},
    {171, "USB_SKF_MOH"},
    {172, "USB_MOC_TR560"},
    {173, "USB_MOH_TR560"},
    {175, "MASS_BLOCK2DISK"},
    {176, "USB_SKF_MOC"},
    {177, "MASS_TRDISK"},
    {178, "USB_MOC_TR387C"},
    {179, "USB_MOH_TR387C"},
    {180, "USB_MOH_TR387C_PURE"},
    {181, "USB_MOH_TR786"},
    {182, "USB_TR786_PURE"},
    {183, "HID_MD418"},
    {184, "HID_MD418_LOADER"},
    {185, "USB_WBF_TR560_LOADER"},
    {186, "USB_MOH_K476"},
    {187, "USB_MOH_K476_PURE"},
    {188, "5813_TALVEN_TFCARD"},
    {190, "USB_MOC_WIRELESS_MOUSE_KEY"},
    {191, "USB_MOH_WIRELESS_MOUSE_KEY"},
    {193, "USB_SKF_WIRELESS_MOUSE_KEY"},
    {194, "USB_MOC_DATA_TR560"},
    {195, "SERIAL_SKF_KEY"},
    {196, "USB_SKF_K476_KEY"},
    {197, "USB_MOH_COMMON_96"},
    {198, "USB_MOC_DATA_COMMON_96"},
    {199, "USB_MOC_COMMON_96_PURE"},
    {200, "USB_WBF_COMMON_96_LOADER"},
    {201, "USB_MOH_COMMON_160"},
    {202, "USB_MOC_DATA_COMMON_160"},
    {203, "USB_MOC_COMMON_160_PURE"},
    {204, "USB_WBF_COMMON_160_LOADER"},
    {205, "USB_MOC_SECURE_COMMON_96"},
    {206, "USB_MOC_SECURE_COMMON_160"},
    {208, "USB_MOH_GAVRIN"},
    {209, "USB_MOC_DATA_ADV"},
    {210, "SPI_SKF_KEY"},
    {211, "SERIAL_MOC_DATA_ADV"},
    {212, "SERIAL_LOCK2_MOC"},
    {213, "SERIAL_LOCK2_LOADER"},
    {214, "SERIAL_MOC_ADV"},
    {215, "USB_MOC_ADV"},
    {216, "SERIAL_LP_MOC_ADV"},
    {217, "USB_ADV_SKF_KEY"},
    {218, "USB_ADV_SKF_WIRELESS_MOUSE_KEY"},
    {219, "SERIAL_ADV_SKF_KEY"},
    {220, "USB_ADV_SKF_K476_KEY"},
    {223, "USB_MOC_K476"},
    {224, "HID_TR742_FIDO"},
    {225, "USB_MOC_DATA_INTER_TR560"},
    {226, "USB_MOC_SECURE_TR560"},
    {227, "SERIAL_FPMODULE2_LOADER"},
};

// 0xFFFF has a row of its own and reads "INVALID", which keeps it apart from a number without a
// row, such as 22, which reads "UNKOWN". The row is reachable only because product numbers are not
// cut to their low byte.
const Name kProductIDNames[] = {
    {0, "G742_CORBY"},
    {1, "G742_BELNOR"},
    {2, "NOVAQ7_XQZ"},
    {3, "NOVAQ7_CARVELIX"},
    {4, "GAVRIN"},
    {5, "ORMUND"},
    {6, "DURAVEL"},
    {7, "KELMAR"},
    {8, "PELTAVIN"},
    {9, "MOH_XQZ"},
    {10, "MOCH_XQZ"},
    {11, "MOC_GAVRIN"},
    {12, "G517_CORBY"},
    {13, "G634_CORBY"},
    {14, "NOVAQ7_BELNOR"},
    {15, "G744_CORBY"},
    {16, "ZORVAT"},
    {17, "MOC_GAVRIN_QWTN"},
    {18, "MOH_7VEX"},
    {19, "MOCH_G635"},
    {20, "MOCH_TR742"},
    {21, "TR731_CARVELIX"},
    {24, "XQZ_2R71"},
    {25, "MOCH_VQ27"},
    {26, "PYRANE"},
    {28, "7VEX_WZE"},
    {29, "G518_CORBY"},
    {30, "KELMAR_HID"},
    {31, "KELMAR_MOCH"},
    {32, "G743_CORBY"},
    {33, "4173_LOCK"},
    {34, "MOCH_7VEX_KELMAR"},
    {35, "MOCH_7VEX_958"},
    {36, "MOCH_DORVEN"},
    {37, "MOCH_TR_958"},
    {38, "MOCH_TOVA"},
    {39, "MOS_QKDPAD_MWZ41"},
    {40, "MOS_QKDPAD_JQ3"},
    {41, "MOCH_SEMBRIN"},
    {42, "MOCH_TR753"},
    {43, "MIRADOL_TR764"},
    {44, "MOCH_TR742_HID"},
    {45, "MOCH_KEYBOARD"},
    {46, "TR387"},
    {47, "TR786"},
    {48, "R5J958D"},
    {49, "TR797"},
    {50, "TR808"},
    {51, "TR920_7VEX"},
    {52, "TR931_TESSAN"},
    {53, "FIDO_7VEX"},
    {54, "TR819_WQLE"},
    {55, "TR560_QKD"},
    {56, "TR387_B"},
    {0xFFFF, "INVALID"},
};

// The value 255 is the largest that lowByte can yield, so a state with all bits set also ends up
// as "PIN_INVALID_STATE".
const Name kPINStateNames[] = {
    {0, "PIN_LOGOUT"}, {1, "PIN_LOGIN"},           {2, "PIN_LOCKED"},
    {3, "PIN_UNSET"},  {255, "PIN_INVALID_STATE"},
};

// The numbering differs from the PIN states: 2 means unset here but locked there, so the two
// tables cannot stand in for each other.
const Name kFPStateNames[] = {
    {0, "FP_LOGOUT"},
    {1, "FP_LOGIN"},
    {2, "FP_UNSET"},
    {255, "FP_INVALID_STATE"},
};

// Numbering starts at 1, so a zeroed value is shown as "unknown chain type".
const Name kChainTypeNames[] = {
    {1, "CHAIN_TYPE_FORMAL"},
    {2, "CHAIN_TYPE_TEST"},
};

// The values 1, 2 and 4 look like bits but are matched as whole numbers. A combination such as 3
// finds no row and gives "unknown life cycle".
const Name kLifeCycleNames[] = {
    {1, "LIFECYCLE_AGREE"},
    {2, "LIFECYCLE_USER"},
    {4, "LIFECYCLE_PRODUCE"},
    {255, "LIFECYCLE_INVALID"},
};

// These words also become part of the question in inputPinData, as in "Please input Admin Pin: ",
// so changing them changes that prompt too.
const Name kPinTypeNames[] = {
    {0, "Admin"},
    {1, "User"},
};

// The codes the tools name in English besides the first block.
bool isNamedInEnglish(COSAPI_RET code) {
    // Both ranges include their end points. Each code admitted here is used by getReturnString as
    // an index into cosret::kNames, so before this condition is widened, that table must have an
    // entry at code - cosret::UNKOWN for the added codes.
    return (code >= cosret::UNKOWN && code <= cosret::DEV_LE_INVALID) ||
           code == cosret::ASYM_VERIFY_ERROR || code == cosret::DEV_FP_WAIT_FINGEROFF ||
           (code >= cosret::DEV_FP_NOT_FULL_FINGER_ACCEPT && code <= cosret::DEV_FP_MULTI_FINGER);
}

// Drops everything above the lowest 8 bits, so 0x0102 is looked up as 2 and a PIN state of that
// value reads "PIN_LOCKED".
uint32_t lowByte(unsigned int value) {
    return value & 0xFFu;
}

}  // namespace

const char* getReturnString(COSAPI_RET code) {
    if (code == cosret::OK) {
        return "OK";
    }
    // Comes before the table lookup so that the tools' own spelling wins over whatever the table
    // would give for this code.
    if (code == cosret::DEV_FP_GOOD_FINGER) {
        return kGoodFingerName;
    }
    // The index is computed only once the code has been accepted. UNKOWN itself maps to index 0,
    // and a code below it would point outside the table.
    return isNamedInEnglish(code) ? cosret::kNames[code - cosret::UNKOWN] : kUnknownErrorType;
}

const char* getReturnCNString(COSAPI_RET code) {
    if (code == cosret::OK) {
        return "成功";
    }
    // The last code, 0x80000034, gives index 0x33, or 51, the final one of the 52 entries. Codes
    // in this block get their Chinese text before the special cases of getReturnString can apply.
    if (code >= cosret::UNKOWN && code <= cosret::DEV_DATA_NOT_FOUND) {
        return kChineseNames[code - cosret::UNKOWN];
    }
    // getReturnString does have a name for this code, so without this check the English name would
    // be returned. The two functions deliberately part here: the English one names the code and
    // this one calls it unknown.
    if (code == cosret::ASYM_VERIFY_ERROR) {
        return kUnknownErrorType;
    }
    // Codes past the Chinese table come back in English, either by name or as "unknown error
    // type", so a caller of this function must expect text in both languages.
    return getReturnString(code);
}

// The type is compared as a full 32-bit number, so a value above 255 is not folded onto a known
// type as the state functions below would do.
const char* getCOSTypeString(_COSAPI_COSTYPE type) {
    return lookUp(kCOSTypeNames, type, "unknown cos type");
}

const char* getProductIDString(_COSAPI_PID pid) {
    return lookUp(kProductIDNames, pid, "UNKOWN");
}

// Only the low byte counts, so 0x0103 gives "PIN_UNSET" just as 3 does. Higher bits cannot make a
// known state unknown.
const char* getPINStateString(unsigned int state) {
    return lookUp(kPINStateNames, lowByte(state), "unknown PIN state");
}

const char* getFPStateString(unsigned int state) {
    return lookUp(kFPStateNames, lowByte(state), "unknown FP state");
}

const char* getChainTypeString(unsigned int type) {
    return lookUp(kChainTypeNames, lowByte(type), "unknown chain type");
}

const char* getLifeCycleString(unsigned int lifeCycle) {
    return lookUp(kLifeCycleNames, lowByte(lifeCycle), "unknown life cycle");
}

// inputPinData refuses types above 1 before it calls this, so its prompt shows "Admin" or "User".
// Other callers get no such check: 2 gives "unknown", while 0x0101 is cut to 1 and gives "User".
const char* getPinTypeString(unsigned int type) {
    return lookUp(kPinTypeNames, lowByte(type), "unknown");
}

// The device library converts utility codes the same way.
COSAPI_RET test_util_CommUtilRetConvert(uint32_t code) {
    // cipherFile relies on this for failures of the cipher stage alone; its read and write
    // outcomes have mappings of their own.
    return COSCommon_CommUtilRetConvert(code);
}

}  // namespace trftools
