/*
 * Answers questions about COS types from constant tables. Four byte lists are searched by
 * listed(), and the predicates turn the result into a library status; a yes is therefore
 * cosret::OK, which is 0, and callers must compare it instead of testing it as a truth value.
 * Types that count as the same kind come from a table of pairs. getFPFeature asks a connected
 * module for its type and derives its record handling from the same lists.
 */
#include <algorithm>
#include <iterator>

#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

// Sorted lists of COS type values.
constexpr uint8_t kSerialTypes[] = {18, 20, 32, 34, 47, 52, 91, 102, 144, 195, 212, 213, 214, 227};

constexpr uint8_t kFPModuleTypes[] = {
    7,   16,  18,  20,  24,  25,  27,  32,  33,  34,  35,  36,  37,  48,  51,  52,
    53,  54,  55,  56,  57,  58,  61,  63,  64,  65,  66,  67,  68,  71,  72,  79,
    80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  102, 123, 124, 125, 126,
    127, 129, 138, 143, 144, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156,
    157, 158, 161, 167, 168, 171, 176, 190, 191, 194, 208, 209, 211, 225, 226};

constexpr uint8_t kStandardFPCmdTypes[] = {
    7,   20,  24,  25,  33,  36,  48,  51,  53,  54,  55,  56,  57,  58,  61,  64,  66,
    67,  71,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  92,  93,  95,
    104, 105, 106, 109, 113, 114, 123, 124, 125, 126, 127, 129, 132, 133, 138, 143, 144,
    146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 161, 167, 168, 171,
    172, 173, 176, 178, 179, 181, 186, 190, 191, 194, 208, 209, 211, 225, 226};

constexpr uint8_t kCryptChannelTypes[] = {
    20,  24,  33,  36,  37,  48,  51,  53,  54,  55,  56,  57,  58,  61,  64,  66,
    67,  71,  74,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  92,
    93,  95,  104, 105, 106, 109, 123, 124, 125, 126, 127, 129, 132, 133, 138, 144,
    146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 161, 167, 168, 171,
    172, 173, 176, 178, 179, 186, 190, 191, 194, 208, 209, 211, 225, 226};

// Pairs (a, b) that count as one kind of module, besides a == b.
struct TypePair {
    uint8_t a;
    uint8_t b;
};

// Pairs have a direction: {7, 40} matches a = 7 and b = 40 but not the reverse, while 52 and 20
// are listed both ways. They do not chain either: 77 pairs with 78 and with 84, yet 78 and 84 are
// not a pair.
constexpr TypePair kEqualPairs[] = {
    {57, 58}, {55, 56}, {52, 20}, {20, 52}, {1, 31},  {7, 40},  {7, 41},  {75, 76},
    {77, 78}, {77, 84}, {80, 81}, {82, 83}, {36, 37}, {36, 45}, {48, 37}, {48, 45},
    {51, 37}, {51, 45}, {37, 36}, {37, 48}, {37, 51}, {45, 36}, {45, 48}, {45, 51},
};

template <size_t N>
bool listed(const uint8_t (&types)[N], _COSAPI_COSTYPE type) {
    // A value above 255 cannot be in a byte table and is turned away first. The binary search
    // relies on ascending order, so a new type must be inserted at its sorted place or lookups may
    // miss entries.
    return type <= 0xFF && std::binary_search(std::begin(types), std::end(types), type);
}

}  // namespace

COSAPI_RET isSerialCOSType(_COSAPI_COSTYPE type) {
    return listed(kSerialTypes, type) ? cosret::OK : cosret::IN_DATA_INVALID;
}

COSAPI_RET isFPModuleCOSType(_COSAPI_COSTYPE type) {
    return listed(kFPModuleTypes, type) ? cosret::OK : cosret::IN_DATA_INVALID;
}

COSAPI_RET supportStandardFPCmd(_COSAPI_COSTYPE type) {
    return listed(kStandardFPCmdTypes, type) ? cosret::OK : cosret::NOT_SUPPORTED;
}

COSAPI_RET isSupportCryptCommunicate(_COSAPI_COSTYPE type) {
    return listed(kCryptChannelTypes, type) ? cosret::OK : cosret::NOT_SUPPORTED;
}

int isCCIDDev(_COSAPI_COSTYPE type) {
    return type == CCID_COMMON ? 1 : 0;
}

COSAPI_RET isCOSTypeEqualCore(_COSAPI_COSTYPE a, _COSAPI_COSTYPE b) {
    if (a == b) {
        return cosret::OK;
    }
    for (const TypePair& pair : kEqualPairs) {
        if (pair.a == a && pair.b == b) {
            return cosret::OK;
        }
    }
    return cosret::UNKOWN;
}

// Tries both orders to make the relation symmetric. For 40 and 7 the first call finds nothing and
// the second matches {7, 40}.
bool isCOSTypeEqual(_COSAPI_COSTYPE a, _COSAPI_COSTYPE b) {
    return isCOSTypeEqualCore(a, b) == cosret::OK || isCOSTypeEqualCore(b, a) == cosret::OK;
}

COSAPI_RET getFPFeature(void* handle, const _cosDeviceContext* context, _FPFeatures* features) {
    if (features == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    _COSAPI_DevInfo info{};
    // The type comes from the connected module itself. If the query fails, its status is returned
    // and *features keeps its old content.
    const COSAPI_RET ret = COSAPI_GetDeviceInfo(handle, context, devinfo::COS_TYPE, &info);
    if (ret != cosret::OK) {
        return ret;
    }
    const auto type = static_cast<_COSAPI_COSTYPE>(info.bCOSType);
    // Masking out bit 0x20 makes two types that differ only in that bit give the same comparison.
    // For example, 52 and 20 both reduce to 20, although only 20 is in the standard command list.
    const bool standardModule =
        supportStandardFPCmd(type) == cosret::OK || (type & ~0x20u) == SERIAL_AUTO_FPMODULE;
    const bool recordAsData = type == USB_MOC_DATA_TR560 || type == USB_MOC_DATA_INTER_TR560;
    *features = _FPFeatures{};
    features->inputEnrollIndex = standardModule ? 1 : 0;
    // Needs both conditions: a data type that is not also a standard module keeps 0 here.
    features->recordAsData = standardModule && recordAsData ? 1 : 0;
    features->verifyWithList = standardModule ? 1 : 0;
    features->showEnrolledRecord = 1;
    return cosret::OK;
}

}  // namespace trftools
