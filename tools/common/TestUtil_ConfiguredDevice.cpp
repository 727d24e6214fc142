/*
 * Opens a module as a test configuration directs. The attached devices are listed once, those that
 * match a configured entry become candidates, and selectCandidate settles on one. The chosen
 * device is then connected with its entry's line settings, checked against the allowed products
 * and, if the entry asks for it, given a channel key. The entry pointers handed out refer into the
 * configuration, which keeps ownership. The caller's handle is written only once every step has
 * succeeded.
 */
#include <algorithm>
#include <vector>

#include "tools/common/TestConfigure.h"
#include "tools/common/TestUtil.h"
#include "tools/common/TestUtil_DeviceSteps.h"

namespace trftools {

namespace {

using Candidates = std::vector<_COSAPI_ENUM_ELEMENT>;

COSAPI_RET enumerateAll(Listing* listing) {
    unsigned long count = 0;
    // With no element buffer the call only reports how many devices there are; listDevices then
    // fetches them into an array of that size.
    if (COSAPI_EnumDevice(nullptr, nullptr, &count) != cosret::OK || count == 0) {
        return cosret::ENUM_FAIL;
    }
    return listDevices(count, listing);
}

const _COSAPI_ENUM_ELEMENT* elementAt(const Listing& listing, unsigned long i) {
    _COSAPI_ENUM_ELEMENT& element = listing.elements[i];
    // Forces a terminator so the name can be compared and printed as a C string. The write is
    // possible through a const Listing because its constness does not extend to the array its
    // pointer owns.
    element.szDevName[sizeof(element.szDevName) - 1] = '\0';
    return &element;
}

// A serial entry names its ports: each picks the first element of the entry's COS type
// with exactly that name. Any other entry takes every element of its COS type.
void collectForEntry(const Listing& listing, const TestConfig_COSConfigure& entry,
                     Candidates* candidates) {
    if (entry.hw_type == HW_TYPE_UART) {
        // The outer loop runs over the configured ports, so candidates follow the order of
        // uart_paths, not that of enumeration. A port that is not attached simply adds nothing.
        for (const std::string& path : entry.uart_paths) {
            for (unsigned long i = 0; i < listing.count; ++i) {
                const _COSAPI_ENUM_ELEMENT* element = elementAt(listing, i);
                if (element->nCOSType == entry.cos_type && path == element->szDevName) {
                    candidates->push_back(*element);
                    break;
                }
            }
        }
        return;
    }
    for (unsigned long i = 0; i < listing.count; ++i) {
        const _COSAPI_ENUM_ELEMENT* element = elementAt(listing, i);
        if (element->nCOSType == entry.cos_type) {
            candidates->push_back(*element);
        }
    }
}

// The first entry with the type wins, and null means that none has it. The result points into
// configure and must not outlive it.
const TestConfig_COSConfigure* entryOf(const TestConfigure& configure, _COSAPI_COSTYPE type) {
    for (const TestConfig_COSConfigure& entry : configure.support_cos_configures) {
        if (entry.cos_type == type) {
            return &entry;
        }
    }
    return nullptr;
}

COSAPI_RET connectConfigured(const _COSAPI_ENUM_ELEMENT& element,
                             const TestConfig_COSConfigure& entry, void** handle) {
    _cosDeviceContext context{};
    // Defaults are filled in for every transport and come first: the call sets baudRate to 115200
    // and serialParameters[3] to 0, so it would wipe out the entry's values if it ran after them.
    if (serial_init_dev_context(&context) != cosret::OK) {
        return cosret::UNKOWN;
    }
    if (entry.hw_type == HW_TYPE_UART) {
        context.baudRate = entry.uart_baudrate;
        context.serialParameters[3] = static_cast<uint8_t>(entry.uart_stop_bit);
    }
    return COSAPI_Connect(&element, &context, handle);
}

// A module outside the configured products is refused; one that cannot tell its
// product is judged by a zero product id.
COSAPI_RET checkProduct(void* handle, const TestConfig_FingerModuleFeature& feature) {
    // An empty product list means no restriction, and the module is not even asked.
    if (feature.support_pids.empty()) {
        return cosret::OK;
    }
    _COSAPI_DevInfo info{};
    const COSAPI_RET ret = COSAPI_GetDeviceInfo(handle, nullptr, devinfo::PRODUCT_ID, &info);
    // NOT_SUPPORTED is let through to the search, where the zero-initialised info stands for
    // product 0; such a module passes only if the list contains 0. Any other failure is reported
    // as NOT_SUPPORTED too, so its own code is lost.
    if (ret != cosret::OK && ret != cosret::NOT_SUPPORTED) {
        return cosret::NOT_SUPPORTED;
    }
    const auto pid = static_cast<_COSAPI_PID>(info.dwProductID);
    const auto& pids = feature.support_pids;
    return std::find(pids.begin(), pids.end(), pid) != pids.end() ? cosret::OK
                                                                  : cosret::NOT_SUPPORTED;
}

COSAPI_RET prepareConnected(void* handle, const TestConfig_COSConfigure& entry) {
    const TestConfig_FingerModuleFeature& feature = entry.finger_module_feature;
    // Without an initialised feature section there is neither a product check nor a channel key.
    if (feature.inited == 0) {
        return cosret::OK;
    }
    const COSAPI_RET ret = checkProduct(handle, feature);
    // The product is judged before the key is set, so a refused module does not receive one. When
    // the check passed but no encrypted channel is wanted, ret is OK and ends the preparation.
    if (ret != cosret::OK || feature.crypt_communicate == 0) {
        return ret;
    }
    return setFreshChannelKey(handle);
}

}  // namespace

COSAPI_RET enumDeviceEx2(_COSAPI_ENUM_ELEMENT* element, const TestConfigure& configure,
                         const TestConfig_COSConfigure** entry) {
    if (element == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (configure.support_cos_configures.empty()) {
        return cosret::ENUM_FAIL;
    }
    Listing listing;
    COSAPI_RET ret = enumerateAll(&listing);
    if (ret != cosret::OK) {
        return ret;
    }
    Candidates candidates;
    // Entries are visited in configuration order, which also fixes the numbers the user sees in
    // the device list.
    for (const TestConfig_COSConfigure& configured : configure.support_cos_configures) {
        collectForEntry(listing, configured, &candidates);
    }
    ret = selectCandidate(candidates.data(), candidates.size(), element);
    if (ret == cosret::OK && entry != nullptr) {
        *entry = entryOf(configure, element->nCOSType);
    }
    return ret;
}

COSAPI_RET openDeviceEx2(const char* path, void** handle, const TestConfig_COSConfigure** entry) {
    if (path == nullptr || handle == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const TestConfigure* configure = nullptr;
    // Whatever goes wrong while loading the configuration reaches the caller as IN_DATA_INVALID.
    if (TestConfigure::getInstance(path, &configure) != cosret::OK) {
        return cosret::IN_DATA_INVALID;
    }
    _COSAPI_ENUM_ELEMENT element{};
    const TestConfig_COSConfigure* chosen = nullptr;
    COSAPI_RET ret = enumDeviceEx2(&element, *configure, &chosen);
    if (ret != cosret::OK) {
        return ret;
    }
    if (chosen == nullptr) {
        return cosret::ENUM_FAIL;
    }
    // Kept in a local until the module is fully prepared, so *handle stays untouched on failure.
    void* opened = nullptr;
    ret = connectConfigured(element, *chosen, &opened);
    if (ret != cosret::OK) {
        return ret;
    }
    ret = prepareConnected(opened, *chosen);
    if (ret != cosret::OK) {
        // The caller never learns of this handle, so it has to be closed here or the connection
        // would leak.
        COSAPI_DisConnect(opened, nullptr);
        return ret;
    }
    *handle = opened;
    if (entry != nullptr) {
        *entry = chosen;
    }
    return cosret::OK;
}

}  // namespace trftools
