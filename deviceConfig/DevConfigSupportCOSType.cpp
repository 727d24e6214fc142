/*
 * Reads the settings of one module type from its JSON entry into public fields. parseJson hands
 * readFields to the base class, and readFields runs the group readers in turn and stops at the
 * first failure. The small helpers split keys into two kinds: a required key fails the entry when
 * missing, an optional one leaves its field alone and fails only on a wrong type. Some keys decide
 * whether others are read at all: hw_type for the UART settings, the firmware flags for their
 * lists, and the fast launch switch for its time gaps.
 */
#include "deviceConfig/DevConfigSupportCOSType.h"

#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "deviceConfig/JsonUtil.h"
#include "deviceConfig/TR_Log.h"

using jsonutil::Got;
using jsonutil::isOptionalOk;
using jsonutil::isRequiredOk;
using jsonutil::switchOf;

namespace {

// An optional switch: absent leaves the default, another type fails.
bool optionalSwitch(const cJSON* entry, const char* key, uint8_t* value) {
    int64_t number = 0;
    const Got got = jsonutil::number(entry, key, &number);
    if (got == Got::kValue) {
        *value = switchOf(number);
    }
    return isOptionalOk(got);
}

// An optional "valid" switch: on for any non-zero number.
bool optionalFlag(const cJSON* entry, const char* key, uint8_t* value) {
    int64_t number = 0;
    const Got got = jsonutil::number(entry, key, &number);
    // Unlike optionalSwitch, which leaves the conversion to switchOf, this turns 2 or -1 into 1.
    if (got == Got::kValue) {
        *value = number != 0 ? 1 : 0;
    }
    return isOptionalOk(got);
}

bool optionalInt64(const cJSON* entry, const char* key, int64_t* value) {
    return isOptionalOk(jsonutil::number(entry, key, value));
}

// An optional number whose presence is noted in its valid flag.
bool optionalCounted(const cJSON* entry, const char* key, uint8_t* valid, uint32_t* value) {
    int64_t number = 0;
    const Got got = jsonutil::number(entry, key, &number);
    // The flag tells a key that was given as 0 from one that was left out; both give value 0 in a
    // new object.
    if (got == Got::kValue) {
        *valid = 1;
        *value = static_cast<uint32_t>(number);
    }
    return isOptionalOk(got);
}

bool requiredNumberList(const cJSON* entry, const char* key, std::vector<uint32_t>* values) {
    const cJSON* list = nullptr;
    return isRequiredOk(jsonutil::array(entry, key, &list)) && jsonutil::numberList(list, values);
}

// Up to four hex digits, most significant byte first; two digits set the high byte.
bool hexIdentifier(const std::string& text, uint16_t* value) {
    // Both bytes start at 0, so a text filling only the first leaves the low one 0: 0x2F gives
    // 0x2F00, while 0x1A and 0x2B give 0x1A2B.
    unsigned char bytes[2] = {0, 0};
    size_t length = sizeof(bytes);
    if (CommUtil_String2Hex(text.c_str(), bytes, &length) != commutil::COMMUTIL_OK) {
        return false;
    }
    *value = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    return true;
}

}  // namespace

DevConfigSupportCOSType::DevConfigSupportCOSType(const char* text) {
    parseJson(text);
}

void DevConfigSupportCOSType::clear() {
    // An entry that failed is not marked loaded, so the second clear() in parseEntry stops here
    // and the values read so far stay.
    if (!m_loaded) {
        return;
    }
    m_cos_type = 0;
    m_hw_type = DEV_CONFIG_HW_INVALID;
    m_sn_binding = 0;
    m_support_pids.clear();
    m_uart_baudrate = kDefaultBaudrate;
    m_uart_paths.clear();
    m_start_enroll_id_valid = 0;
    m_start_enroll_id = 0;
    m_usb_ids.clear();
    forgetText();
}

COSAPI_RET DevConfigSupportCOSType::parseJson(const char* text) {
    return parseEntry(text, [this](const cJSON* entry) { return readFields(entry); });
}

const char* DevConfigSupportCOSType::getHwTypeString(_devConfigHardwareType type) {
    switch (type) {
        case DEV_CONFIG_HW_USB:
            return "usb";
        case DEV_CONFIG_HW_UART:
            return "uart";
        default:
            return "invalid";
    }
}

// The match is exact and case matters: "USB", an unknown word and null all give
// DEV_CONFIG_HW_INVALID.
_devConfigHardwareType DevConfigSupportCOSType::getHwTypeFromString(const char* text) {
    if (text != nullptr && std::strcmp(text, "usb") == 0) {
        return DEV_CONFIG_HW_USB;
    }
    if (text != nullptr && std::strcmp(text, "uart") == 0) {
        return DEV_CONFIG_HW_UART;
    }
    return DEV_CONFIG_HW_INVALID;
}

// Keys are read in a fixed order and each value is kept as soon as it is read.
bool DevConfigSupportCOSType::readFields(const cJSON* entry) {
    // Each reader runs only if the ones before it succeeded, so moving one changes which fields a
    // failed entry keeps.
    return readIdentity(entry) && readSlotRange(entry) && readFirmware(entry) &&
           optionalSwitch(entry, "record_is_vector", &m_record_is_vector) && readUsbIds(entry) &&
           readBehaviour(entry) && readFastLaunch(entry);
}

bool DevConfigSupportCOSType::readIdentity(const cJSON* entry) {
    int64_t number = 0;
    if (!isRequiredOk(jsonutil::number(entry, "cos_type", &number))) {
        return false;
    }
    m_cos_type = static_cast<uint32_t>(number);
    std::string hwType;
    if (!isRequiredOk(jsonutil::string(entry, "hw_type", &hwType))) {
        return false;
    }
    // An unknown hw_type is no failure: the entry can still load with DEV_CONFIG_HW_INVALID, and
    // only "uart" makes the keys in readUart required.
    m_hw_type = getHwTypeFromString(hwType.c_str());
    if (m_hw_type == DEV_CONFIG_HW_UART && !readUart(entry)) {
        return false;
    }
    if (!isRequiredOk(jsonutil::number(entry, "sn_binding", &number))) {
        return false;
    }
    m_sn_binding = switchOf(number);
    return requiredNumberList(entry, "support_pids", &m_support_pids);
}

bool DevConfigSupportCOSType::readUart(const cJSON* entry) {
    int64_t baudrate = 0;
    // Required once hw_type is "uart"; a USB entry does not come here and keeps kDefaultBaudrate.
    if (!isRequiredOk(jsonutil::number(entry, "uart_baudrate", &baudrate))) {
        return false;
    }
    m_uart_baudrate = static_cast<int32_t>(baudrate);
    const cJSON* paths = nullptr;
    return isRequiredOk(jsonutil::array(entry, "uart_paths", &paths)) &&
           jsonutil::stringList(paths, &m_uart_paths);
}

bool DevConfigSupportCOSType::readSlotRange(const cJSON* entry) {
    return optionalCounted(entry, "start_enroll_id", &m_start_enroll_id_valid,
                           &m_start_enroll_id) &&
           optionalCounted(entry, "max_total_record_count", &m_max_total_record_count_valid,
                           &m_max_total_record_count);
}

bool DevConfigSupportCOSType::readFirmware(const cJSON* entry) {
    // The flag is read first because it decides about the list: at 1 the matching list must be
    // there, at 0 it is not looked at, even if it is present.
    if (!optionalFlag(entry, "update_firmware_valid", &m_update_firmware_valid) ||
        (m_update_firmware_valid &&
         !requiredNumberList(entry, "loader_cos_types", &m_loader_cos_types))) {
        return false;
    }
    return optionalFlag(entry, "download_firmware_valid", &m_download_firmware_valid) &&
           (!m_download_firmware_valid ||
            requiredNumberList(entry, "raw_loader_cos_types", &m_raw_loader_cos_types));
}

bool DevConfigSupportCOSType::readUsbIds(const cJSON* entry) {
    const cJSON* list = nullptr;
    const Got got = jsonutil::array(entry, "usb_id", &list);
    // A missing usb_id is fine and leaves the list as it is; a value of another type fails the
    // entry.
    if (got != Got::kValue) {
        return isOptionalOk(got);
    }
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, list) {
        std::string vid;
        std::string pid;
        usb_dev_id id = {0, 0};
        // Both identifiers are required strings, and one bad pair fails the whole entry, while
        // pairs pushed earlier stay in m_usb_ids.
        if (!cJSON_IsObject(element) || !isRequiredOk(jsonutil::string(element, "vid", &vid)) ||
            !isRequiredOk(jsonutil::string(element, "pid", &pid)) || !hexIdentifier(vid, &id.vid) ||
            !hexIdentifier(pid, &id.pid)) {
            return false;
        }
        TR_LOG("push vid: 0x%x, pid: 0x%x", id.vid, id.pid);
        m_usb_ids.push_back(id);
    }
    return true;
}

bool DevConfigSupportCOSType::readBehaviour(const cJSON* entry) {
    return optionalSwitch(entry, "support_usb_selective_suspend",
                          &m_support_usb_selective_suspend) &&
           optionalInt64(entry, "enroll_timeout", &m_enroll_timeout) &&
           optionalSwitch(entry, "verify_before_enroll", &m_verify_before_enroll) &&
           optionalSwitch(entry, "communicate_test_when_enum", &m_communicate_test_when_enum);
}

bool DevConfigSupportCOSType::readFastLaunch(const cJSON* entry) {
    if (!optionalSwitch(entry, "support_fast_launch_poa", &m_support_fast_launch_poa)) {
        return false;
    }
    TR_LOG("m_support_fast_launch_poa: %d", m_support_fast_launch_poa);
    // With the switch off the gap keys are not read, so their types do not matter and a new object
    // keeps both gaps at 0.
    if (!m_support_fast_launch_poa) {
        return true;
    }
    // The defaults must be in place before the optional reads, which may find no key: a switch of
    // 1 with only the abort gap given as 500 ends with 500 and 200.
    m_fast_launch_poa_abort_time_gap = kDefaultPoaTimeGap;
    m_fast_launch_poa_next_verify_time_gap = kDefaultPoaTimeGap;
    if (!optionalInt64(entry, "fast_launch_poa_abort_time_gap",
                       &m_fast_launch_poa_abort_time_gap) ||
        !optionalInt64(entry, "fast_launch_poa_next_verify_time_gap",
                       &m_fast_launch_poa_next_verify_time_gap)) {
        return false;
    }
    TR_LOG("m_fast_launch_poa_abort_time_gap: %d",
           static_cast<int>(m_fast_launch_poa_abort_time_gap));
    TR_LOG("m_fast_launch_poa_next_verify_time_gap: %d",
           static_cast<int>(m_fast_launch_poa_next_verify_time_gap));
    return true;
}
