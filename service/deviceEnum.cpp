/*
 * Lists the connected devices that the configuration supports and fills in the serial settings for
 * opening one. deviceEnum() takes the library's full list, lets supportedElements() pick the
 * matching indexes and copies those entries to the caller. Both entry points fetch the current
 * configuration first and return its error unchanged, before they write any output.
 */
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "service/FingerServiceDevice.h"
#include "service/TR_Util.h"

namespace {

constexpr unsigned long kEnumCapacity = 256;
constexpr uint32_t kDefaultBaudrate = 115200;
constexpr uint64_t kDefaultTimeout = 300;

// A uart entry takes only the devices at one of its paths, compared exactly.
bool entryTakes(const DevConfigSupportCOSType& entry, const _COSAPI_ENUM_ELEMENT& element) {
    if (element.nCOSType != entry.m_cos_type) {
        return false;
    }
    if (entry.m_hw_type != DEV_CONFIG_HW_UART) {
        return true;
    }
    return std::find(entry.m_uart_paths.begin(), entry.m_uart_paths.end(), element.szDevName) !=
           entry.m_uart_paths.end();
}

// The result follows the order of the configuration's entries, then the library's order. With
// entries for types A and B and found devices B, A, it is {1, 0}. An index that two entries match
// is taken once, for the first.
std::vector<size_t> supportedElements(const DevConfigAll& config,
                                      const _COSAPI_ENUM_ELEMENT* elements, size_t found) {
    std::vector<size_t> taken;
    for (const DevConfigSupportCOSType& entry : config.m_support_cos_types) {
        TR_LOG("support_cos_type = %d", entry.m_cos_type);
        for (size_t i = 0; i < found; ++i) {
            TR_LOG("innerEnumElement[%zd].nCOSType = %d, innerEnumElement[%zd].szDevName: %s", i,
                   elements[i].nCOSType, i, elements[i].szDevName);
            if (std::find(taken.begin(), taken.end(), i) != taken.end()) {
                TR_LOG("index %zd handled, skip", i);
                continue;
            }
            if (entryTakes(entry, elements[i])) {
                TR_LOG("get supported element %zd, cosType: %d, devName: %s", i,
                       elements[i].nCOSType, elements[i].szDevName);
                taken.push_back(i);
            }
        }
    }
    return taken;
}

}  // namespace

COSAPI_RET deviceEnum(DeviceLibrary& library, ConfigManager& configManager,
                      _COSAPI_ENUM_ELEMENT* out, size_t* count) {
    DevConfigAll* config = nullptr;
    COSAPI_RET ret = count == nullptr ? cosret::ARGUMENTBAD : configManager.getCurConfig(&config);
    if (ret != cosret::OK) {
        return ret;
    }
    // Left uninitialised: only the entries the library fills are read, so a short list
    // touches only the memory it needs.
    std::unique_ptr<_COSAPI_ENUM_ELEMENT[]> elements(new (std::nothrow)
                                                         _COSAPI_ENUM_ELEMENT[kEnumCapacity]);
    if (!elements) {
        return cosret::HOST_MEMORY;
    }
    // In: the room in the array. Out: the number of entries filled.
    unsigned long found = kEnumCapacity;
    ret = library.enumDevice(nullptr, elements.get(), &found);
    TR_LOG("COSAPI_EnumDevice return %s, innerElementCount = %zd", TR_Util_GetCOSAPIRetString(ret),
           static_cast<size_t>(found));
    if (ret != cosret::OK) {
        return ret;
    }
    // The library never reports more than the room it had.
    const std::vector<size_t> taken =
        supportedElements(*config, elements.get(), std::min<unsigned long>(found, kEnumCapacity));
    // The caller's room is read before *count is replaced by the number needed. With room for 1
    // and 3 matches the caller gets BUFFER_TOO_SMALL and a count of 3, and can call again with
    // enough room; a null out just asks for the count.
    const size_t capacity = *count;
    *count = taken.size();
    if (out == nullptr) {
        return cosret::OK;
    }
    if (capacity < taken.size()) {
        return cosret::BUFFER_TOO_SMALL;
    }
    for (size_t i = 0; i < taken.size(); ++i) {
        out[i] = elements[taken[i]];
    }
    return cosret::OK;
}

COSAPI_RET serial_get_connect_dev_context(ConfigManager& configManager, _COSAPI_COSTYPE cosType,
                                          _cosDeviceContext* options, bool withTimeout) {
    if (options == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    DevConfigAll* config = nullptr;
    const COSAPI_RET ret = configManager.getCurConfig(&config);
    if (ret != cosret::OK) {
        return ret;
    }
    // Defaults first; the configured baud rate replaces this one below only if the first entry of
    // the COS type is a uart entry.
    options->baudRate = kDefaultBaudrate;
    const uint8_t serial[4] = {0x00, 0x03, 0x00, 0x00};
    std::copy(serial, serial + 4, options->serialParameters);
    options->timeoutEnabled = withTimeout ? 1 : 0;
    // Both timeout fields are written in either case, so no old value in the caller's structure
    // survives.
    options->timeout = withTimeout ? kDefaultTimeout : 0;
    const auto& entries = config->m_support_cos_types;
    auto entry = std::find_if(entries.begin(), entries.end(), [cosType](const auto& e) {
        return e.m_cos_type == static_cast<uint32_t>(cosType);
    });
    if (entry != entries.end() && entry->m_hw_type == DEV_CONFIG_HW_UART) {
        options->baudRate = static_cast<uint32_t>(entry->m_uart_baudrate);
    }
    return cosret::OK;
}

// Only logs the progress; the context pointer is ignored.
void update_firmware_callback(void*, unsigned long percent) {
    TR_LOG("update firmware: %zd", static_cast<size_t>(percent));
}
