// The device types of the USB access: who is listed under which type, and their entries.
#include <cstddef>
#include <cstdint>

#include "COSAPI/DeviceIo/USBWBF.h"
#include "COSAPI/DeviceIo/USBWBF_Inner.h"

namespace {

// One device type's (vendor, product) pairs.
template <size_t N>
struct IdList {
    // Index i across the three arrays describes one device. They are separate arrays, not an array
    // of structs, because USBWBF_Inner_EnumDevice_Ex takes one pointer per column.
    uint16_t vendorIds[N];
    uint16_t productIds[N];
    int32_t types[N];
};

// Spreads one vendor and one type over a list of products. N is deduced from the product array, so
// adding a product there resizes all columns together. For {0x1000, 0x1002} with vendor 0x1C7A and
// type 0x5F, the result is vendors {0x1C7A, 0x1C7A}, the two products, and types {0x5F, 0x5F}.
template <size_t N>
constexpr IdList<N> makeIdList(uint16_t vendorId, const uint16_t (&productIds)[N], int32_t type) {
    // The braces zero the arrays first: before C++20 a constexpr function may not declare an
    // uninitialised variable.
    IdList<N> list{};
    for (size_t i = 0; i < N; ++i) {
        list.vendorIds[i] = vendorId;
        list.productIds[i] = productIds[i];
        list.types[i] = type;
    }
    return list;
}

// Passes N as the pair count, so the count handed on cannot disagree with the table.
template <size_t N>
DEVIO_RET enumerate(const IdList<N>& ids, void* context, char* names, size_t* namesLength,
                    size_t* count) {
    return USBWBF_Inner_EnumDevice_Ex(ids.vendorIds, ids.productIds, ids.types, N, context, names,
                                      namesLength, count);
}

constexpr uint16_t kRoroBootloader[] = {0x1000, 0x1002};
// 0x1058 is left out on purpose of this run's neighbours: it has its own list below, with the same
// vendor but another type.
constexpr uint16_t kCommon80[] = {0x1055, 0x1056, 0x105A, 0x8001, 0x8020, 0x8021, 0x8022,
                                  0x8023, 0x8024, 0x8025, 0x8026, 0x8027, 0x8028, 0x8029,
                                  0x802A, 0x802B, 0x802C, 0x802D, 0x802E, 0x802F};
constexpr uint16_t kTR387C[] = {0x1058};
// The sixteen products 0x8050 to 0x805F, without a gap.
constexpr uint16_t kCommon96[] = {0x8050, 0x8051, 0x8052, 0x8053, 0x8054, 0x8055, 0x8056, 0x8057,
                                  0x8058, 0x8059, 0x805A, 0x805B, 0x805C, 0x805D, 0x805E, 0x805F};
constexpr uint16_t kCommon160[] = {0x2636};
constexpr uint16_t kEWallet[] = {0x0201};

constexpr auto kRoroBootloaderIds = makeIdList(0x1C7A, kRoroBootloader, 0x5F);
// Four of the lists share vendor 0x2F0A, so only the product tells their types apart. Keep their
// product ids disjoint; an id entered in two lists would be enumerated under two types.
constexpr auto kCommon80Ids = makeIdList(0x2F0A, kCommon80, 0x6A);
constexpr auto kTR387CIds = makeIdList(0x2F0A, kTR387C, 0x6D);
constexpr auto kCommon96Ids = makeIdList(0x2F0A, kCommon96, 0x74);
constexpr auto kCommon160Ids = makeIdList(0x33A7, kCommon160, 0x75);
constexpr auto kEWalletIds = makeIdList(0x2F0A, kEWallet, 0x1E);

// Builds a function list whose types differ only in how devices are found; connect, disconnect,
// send and reset are common to all. The values are positional and must follow the order
// DevFuncList takes them in.
constexpr DevFuncList withEnumerator(DEVIO_RET (*enumerator)(void*, char*, size_t*, size_t*)) {
    return {enumerator, USBWBF_Connect_Ex, USBWBF_DisConnect_Ex, USBWBF_SendCmd_Ex,
            USBWBF_Reset_Ex};
}

}  // namespace

// The enumerators are separate plain functions because a function list holds a bare function
// pointer, which cannot carry an id table with it.
extern "C" DEVIO_RET USBWBF_EnumDevice_RoroBootloader_Ex(void* context, char* names,
                                                         size_t* namesLength, size_t* count) {
    return enumerate(kRoroBootloaderIds, context, names, namesLength, count);
}

extern "C" DEVIO_RET USBWBF_EnumDevice_Common80_Ex(void* context, char* names, size_t* namesLength,
                                                   size_t* count) {
    return enumerate(kCommon80Ids, context, names, namesLength, count);
}

extern "C" DEVIO_RET USBWBF_EnumDevice_TR387C_Ex(void* context, char* names, size_t* namesLength,
                                                 size_t* count) {
    return enumerate(kTR387CIds, context, names, namesLength, count);
}

extern "C" DEVIO_RET USBWBF_EnumDevice_Common96_Ex(void* context, char* names, size_t* namesLength,
                                                   size_t* count) {
    return enumerate(kCommon96Ids, context, names, namesLength, count);
}

extern "C" DEVIO_RET USBWBF_EnumDevice_Common160_Ex(void* context, char* names, size_t* namesLength,
                                                    size_t* count) {
    return enumerate(kCommon160Ids, context, names, namesLength, count);
}

// The name without a type suffix stands for the e-wallet list: the single pair 0x2F0A, 0x0201 with
// type 0x1E.
extern "C" DEVIO_RET USBWBF_EnumDevice_Ex(void* context, char* names, size_t* namesLength,
                                          size_t* count) {
    return enumerate(kEWalletIds, context, names, namesLength, count);
}

// withEnumerator is constexpr and gets function addresses, so these lists are constant-initialised
// and can be used even from the constructors of other static objects.
const DevFuncList g_USBWBF_RoroBootloader_FuncList =
    withEnumerator(USBWBF_EnumDevice_RoroBootloader_Ex);
const DevFuncList g_USBWBF_Common80_FuncList = withEnumerator(USBWBF_EnumDevice_Common80_Ex);
const DevFuncList g_USBWBF_TR387C_FuncList = withEnumerator(USBWBF_EnumDevice_TR387C_Ex);
const DevFuncList g_USBWBF_Common96_FuncList = withEnumerator(USBWBF_EnumDevice_Common96_Ex);
const DevFuncList g_USBWBF_Common160_FuncList = withEnumerator(USBWBF_EnumDevice_Common160_Ex);
const DevFuncList g_USBWBF_FuncList = withEnumerator(USBWBF_EnumDevice_Ex);
