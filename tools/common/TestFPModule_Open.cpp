/*
 * Finds, selects and opens a fingerprint module, by enumeration or by a given device name.
 * openFpModule is the main entry: it filters the enumerated devices by kind, lets the operator
 * choose one in English or Chinese, and passes the element on to openFpModuleCore, which connects
 * over serial or USB and may set up a channel key. The choice is remembered in g_fpTestCtx, so
 * later opens skip the question until the index no longer fits the list.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "tools/common/ConsoleRead.h"
#include "tools/common/TestFPModuleKey.h"
#include "tools/common/TestUtil.h"

namespace trftools {

// Index of the chosen module in the list filtered by kind, or -1 when none is chosen. It is not
// tied to a device: with another kind, or after replugging, the same index may mean another
// module.
int64_t g_fpTestCtx = -1;

namespace {

using Elements = std::unique_ptr<_COSAPI_ENUM_ELEMENT[]>;

// These two serve both as the fixed rates of the G742 kinds and as the limits of the baud rate
// question.
constexpr uint32_t kSlowBaudRate = 9600;
constexpr uint32_t kFastBaudRate = 115200;

// Any value outside the serial range counts as USB, including kinds that are neither.
bool isUsbKind(_FPMODULE_TYPE kind) {
    return isSerialModuleType(kind) != cosret::OK;
}

// The elements of the kind, in enumeration order.
COSAPI_RET findKindElements(_FPMODULE_TYPE kind, Elements* kept, size_t* keptCount) {
    // Stays zeroed for USB kinds, where the filter below does not look at it.
    _COSAPI_COSTYPE serialType{};
    // A kind inside the serial range but without a COS type is turned away before any enumeration.
    if (!isUsbKind(kind) && serialModuleType2COSType(kind, &serialType) != cosret::OK) {
        return cosret::NOT_SUPPORTED;
    }
    unsigned long count = 0;
    // The first call passes no array and only obtains the count used to size both arrays.
    if (COSAPI_EnumDevice(nullptr, nullptr, &count) != cosret::OK || count == 0) {
        return cosret::ENUM_FAIL;
    }
    Elements all(new (std::nothrow) _COSAPI_ENUM_ELEMENT[count]);
    // Sized for the whole enumeration, so the filter can keep every element without a bounds
    // check.
    kept->reset(new (std::nothrow) _COSAPI_ENUM_ELEMENT[count]);
    if (!all || !*kept) {
        return cosret::ARGUMENTBAD;
    }
    // The count is written again here, and this second value limits the loop.
    if (COSAPI_EnumDevice(nullptr, all.get(), &count) != cosret::OK || count == 0) {
        return cosret::ENUM_FAIL;
    }
    *keptCount = 0;
    for (unsigned long i = 0; i < count; ++i) {
        _COSAPI_ENUM_ELEMENT& element = all[i];
        // Forces a terminator, because the name is later printed with %s.
        element.szDevName[sizeof(element.szDevName) - 1] = '\0';
        const bool serial = isSerialCOSType(element.nCOSType) == cosret::OK;
        // USB kinds accept any non-serial fingerprint type, whereas serial kinds need an exact
        // match. FPMODULE_SERIAL_AUTO and FPMODULE_G742 both map to SERIAL_AUTO_FPMODULE and so
        // keep the same elements.
        const bool wanted = isUsbKind(kind)
                                ? !serial && isFPModuleCOSType(element.nCOSType) == cosret::OK
                                : serial && element.nCOSType == serialType;
        if (wanted) {
            (*kept)[(*keptCount)++] = element;
        }
    }
    // Devices were found but none of this kind: ARGUMENTBAD, as opposed to ENUM_FAIL for an empty
    // enumeration.
    return *keptCount == 0 ? cosret::ARGUMENTBAD : cosret::OK;
}

// `count` is at least 2: a single module is taken without asking.
COSAPI_RET readIndexBelow(size_t count, const char* question, size_t* index) {
    const auto ask = [question] { console::prompt("%s", question); };
    ask();
    // Three modules give the limits 0 and 2. A count of 0 would wrap around to a huge upper limit.
    return readSizeInRange(0, count - 1, index, ask);
}

// The remembered index is used unchecked, because openFpModule has already dropped one that is
// past the list.
COSAPI_RET chooseEnglish(const _COSAPI_ENUM_ELEMENT* kept, size_t count, size_t* index) {
    if (g_fpTestCtx >= 0) {
        *index = static_cast<size_t>(g_fpTestCtx);
        std::printf("Selected device[%zd]: %s, cosType: %s\n", *index, kept[*index].szDevName,
                    getCOSTypeString(kept[*index].nCOSType));
        return cosret::OK;
    }
    for (size_t i = 0; i < count; ++i) {
        std::printf("Device[%zd]: %s, cosType: %s\n", i, kept[i].szDevName,
                    getCOSTypeString(kept[i].nCOSType));
    }
    // A single module is not asked about, but the prompt is printed with the answer 0 as if it had
    // been typed.
    if (count == 1) {
        std::printf("Please input selected device: %zd\n", static_cast<size_t>(0));
        *index = 0;
    } else {
        const COSAPI_RET ret = readIndexBelow(count, "Please input selected device: ", index);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    std::printf("Selected device[%zd]: %s\n", *index, kept[*index].szDevName);
    // Stored for a single module too, so if a second one appears later, index 0 is taken without a
    // question. chooseChinese does not do this.
    g_fpTestCtx = static_cast<int64_t>(*index);
    return cosret::OK;
}

COSAPI_RET chooseChinese(const _COSAPI_ENUM_ELEMENT* kept, size_t count, size_t* index) {
    // Silent in both cases, and a lone module is not remembered, so the question comes up once a
    // second one is attached.
    if (g_fpTestCtx >= 0 || count == 1) {
        *index = g_fpTestCtx >= 0 ? static_cast<size_t>(g_fpTestCtx) : 0;
        return cosret::OK;
    }
    for (size_t i = 0; i < count; ++i) {
        std::printf("设备[%zd]: %s, 类型: %s\n", i, kept[i].szDevName,
                    getCOSTypeString(kept[i].nCOSType));
    }
    const COSAPI_RET ret = readIndexBelow(count, "请输入选择的设备索引号: ", index);
    if (ret != cosret::OK) {
        return ret;
    }
    std::printf("已选择设备[%zd]: %s, 类型: %s\n", *index, kept[*index].szDevName,
                getCOSTypeString(kept[*index].nCOSType));
    g_fpTestCtx = static_cast<int64_t>(*index);
    return cosret::OK;
}

// A module named directly is taken as the serial module of its kind.
COSAPI_RET namedElement(_FPMODULE_TYPE kind, const char* deviceName,
                        _COSAPI_ENUM_ELEMENT* element) {
    // Keeps one byte for the terminator, which is what lets the strcpy below fit.
    if (strlen(deviceName) >= sizeof(element->szDevName)) {
        return cosret::DEVNAME_TOO_LONG;
    }
    // USB kinds have no serial type and fail here, so opening by name works for serial modules
    // only.
    const COSAPI_RET ret = serialModuleType2COSType(kind, &element->nCOSType);
    if (ret != cosret::OK) {
        return ret;
    }
    strcpy(element->szDevName, deviceName);
    return convertCOSTypeByModuleType(kind, element);
}

COSAPI_RET openElement(_FPMODULE_TYPE kind, _COSAPI_ENUM_ELEMENT* element, uint8_t noKey,
                       void** handle, _COSAPI_COSTYPE* cosType) {
    // The type is converted first because openFpModuleCore picks the connection by type. The
    // caller receives the converted type, and only after a successful open.
    COSAPI_RET ret = convertCOSTypeByModuleType(kind, element);
    if (ret == cosret::OK) {
        ret = openFpModuleCore(kind, element, noKey, handle);
    }
    if (ret == cosret::OK && cosType != nullptr) {
        *cosType = element->nCOSType;
    }
    return ret;
}

}  // namespace

// Relies on the order of the enumerators: a new serial kind has to lie between these two.
COSAPI_RET isSerialModuleType(_FPMODULE_TYPE kind) {
    return kind >= FPMODULE_SERIAL && kind <= FPMODULE_G742_LOADER_UPDATE ? cosret::OK
                                                                          : cosret::IN_DATA_INVALID;
}

// Only the G742 kinds listed have a fixed rate; others ask the operator at each open. Returns 0
// when no number was obtained, which openFpModuleCore turns into kInputEnded.
uint32_t getSerialModuleBaudrate(_FPMODULE_TYPE kind) {
    switch (kind) {
        case FPMODULE_G742:
        case FPMODULE_G742_LOADER:
        case FPMODULE_G742_LOADER_UPDATE:
            return kFastBaudRate;
        case FPMODULE_G742_LOADER_9600:
            return kSlowBaudRate;
        default:
            break;
    }
    size_t baud = 0;
    return inputCommonNumber("Baudrate", kSlowBaudRate, kFastBaudRate, &baud) == cosret::OK
               ? static_cast<uint32_t>(baud)
               : 0;
}

// Several kinds share one COS type, so the mapping cannot be reversed. On NOT_SUPPORTED the output
// is left untouched.
COSAPI_RET serialModuleType2COSType(_FPMODULE_TYPE kind, _COSAPI_COSTYPE* cosType) {
    if (cosType == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    switch (kind) {
        case FPMODULE_SERIAL:
            *cosType = SERIAL_FPMODULE;
            return cosret::OK;
        case FPMODULE_SERIAL_AUTO:
        case FPMODULE_G742:
            *cosType = SERIAL_AUTO_FPMODULE;
            return cosret::OK;
        case FPMODULE_SERIAL_LOADER:
            *cosType = SERIAL_FPMODULE_LOADER;
            return cosret::OK;
        case FPMODULE_G742_LOADER_9600:
        case FPMODULE_G742_LOADER:
        case FPMODULE_G742_LOADER_UPDATE:
            *cosType = SERIAL_G742_LOADER;
            return cosret::OK;
        default:
            return cosret::NOT_SUPPORTED;
    }
}

// Changes the element in place. Applying it twice gives the same result, which matters because a
// named module passes through it in namedElement and again in openElement.
COSAPI_RET convertCOSTypeByModuleType(_FPMODULE_TYPE kind, _COSAPI_ENUM_ELEMENT* element) {
    if (element == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (kind == FPMODULE_G742) {
        element->nCOSType = SERIAL_AUTO_FPMODULE;
    } else if (kind == FPMODULE_NOVAQ7 && element->nCOSType == HID_NOVAQ7) {
        element->nCOSType = USB_MOH_NOVAQ7;
    }
    return cosret::OK;
}

// The handle is written only when everything has succeeded, so after an error the caller has
// nothing to close.
COSAPI_RET openFpModuleCore(_FPMODULE_TYPE kind, const _COSAPI_ENUM_ELEMENT* element, uint8_t noKey,
                            void** handle) {
    if (handle == nullptr || element == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    void* opened = nullptr;
    COSAPI_RET ret = cosret::OK;
    if (isSerialCOSType(element->nCOSType) != cosret::OK) {
        const _cosDeviceContext context{};
        ret = COSAPI_Connect(element, &context, &opened);
    } else {
        const uint32_t baud = getSerialModuleBaudrate(kind);
        ret = baud == 0 ? kInputEnded : openSerialDevice(element, nullptr, &opened, baud);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // The key is set only if the caller did not decline it with noKey and the type supports
    // encrypted communication.
    if (noKey == 0 && isSupportCryptCommunicate(element->nCOSType) == cosret::OK) {
        ret = setFreshChannelKey(opened);
        if (ret != cosret::OK) {
            // The caller never sees this connection after a failure, so it has to be closed here.
            COSAPI_DisConnect(opened, nullptr);
            return ret;
        }
    }
    *handle = opened;
    return cosret::OK;
}

COSAPI_RET openFpModule(_FPMODULE_TYPE kind, void** handle, _COSAPI_COSTYPE* cosType, uint8_t noKey,
                        uint8_t chinese, const char* deviceName) {
    if (handle == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // A name bypasses enumeration, the question and the remembered index.
    if (deviceName != nullptr) {
        _COSAPI_ENUM_ELEMENT element{};
        const COSAPI_RET ret = namedElement(kind, deviceName, &element);
        return ret != cosret::OK ? ret : openElement(kind, &element, noKey, handle, cosType);
    }
    Elements kept;
    size_t count = 0;
    COSAPI_RET ret = findKindElements(kind, &kept, &count);
    if (ret != cosret::OK) {
        return ret;
    }
    // A module removed since the choice leaves the index pointing past the list.
    if (g_fpTestCtx >= 0 && static_cast<uint64_t>(g_fpTestCtx) >= count) {
        // With two modules left, an index of 2 is dropped while 1 is kept. The chooser then starts
        // over.
        g_fpTestCtx = -1;
    }
    size_t index = 0;
    ret = chinese != 0 ? chooseChinese(kept.get(), count, &index)
                       : chooseEnglish(kept.get(), count, &index);
    return ret != cosret::OK ? ret : openElement(kind, &kept[index], noKey, handle, cosType);
}

}  // namespace trftools
