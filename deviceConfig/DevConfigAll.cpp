/*
 * Turns the configuration text into lists and switches and keeps that text beside them.
 * parseDocument empties the object, reads the two lists, then the switches, and marks the object
 * loaded only when the required keys were all read. List elements are printed back to text, so
 * that each entry parses itself and holds its own JSON. appendOpLog needs a loaded object: it
 * edits a fresh parse of m_json and then updates the list and the text together.
 */
#include "deviceConfig/DevConfigAll.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

#include "deviceConfig/JsonUtil.h"
#include "deviceConfig/TR_Log.h"

using jsonutil::isRequiredOk;

namespace {

// The service builds one log entry in a buffer of this size; longer ones are refused.
constexpr size_t kEntryCapacity = 2048;

// Appends to entries without emptying them, which parseDocument has done through clear(). An
// element whose own parse fails is still added, unloaded, and does not fail the whole load.
template <typename Entry>
bool readEntries(const cJSON* document, const char* key, std::vector<Entry>* entries) {
    const cJSON* list = nullptr;
    if (!isRequiredOk(jsonutil::array(document, key, &list))) {
        return false;
    }
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, list) {
        const jsonutil::JsonText text(cJSON_PrintUnformatted(element));
        if (!text) {
            return false;
        }
        entries->emplace_back(text.get());
    }
    return true;
}

bool requiredSwitch(const cJSON* document, const char* key, uint8_t* value) {
    int64_t number = 0;
    if (!isRequiredOk(jsonutil::number(document, key, &number))) {
        return false;
    }
    *value = jsonutil::switchOf(number);
    return true;
}

bool requiredInt32(const cJSON* document, const char* key, int32_t* value) {
    int64_t number = 0;
    if (!isRequiredOk(jsonutil::number(document, key, &number))) {
        return false;
    }
    *value = static_cast<int32_t>(number);
    return true;
}

// Values are escaped as JSON strings so that every entry parses back.
std::string entryText(const char* deviceSn, const char* operation, const char* timestamp) {
    // The fixed parts take 45 characters and the quoted time 25, so under kEntryCapacity the
    // quoted device_sn and operation share at most 1977.
    return "{\"device_sn\": " + jsonutil::quoted(deviceSn) +
           ", \"operation\": " + jsonutil::quoted(operation) +
           ", \"timestamp\": " + jsonutil::quoted(timestamp) + "}";
}

}  // namespace

void DevConfigAll::clear() {
    if (m_loaded) {
        reset();
    }
}

// Works whatever m_loaded says: parseDocument calls it with lists half filled and nothing marked
// loaded, where clear() would do nothing.
void DevConfigAll::reset() {
    m_support_cos_types.clear();
    m_op_logs.clear();
    m_wbf_as_moh = 1;
    forgetText();
}

COSAPI_RET DevConfigAll::parseJson(const char* text) {
    TR_LOG("enter function %s", __func__);
    const COSAPI_RET ret = parseDocument(text);
    TR_LOG("leave function %s, return code 0x%x", __func__, ret);
    return ret;
}

COSAPI_RET DevConfigAll::parseDocument(const char* text) {
    if (text == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    clear();
    const jsonutil::JsonPtr document(cJSON_Parse(text));
    if (!document || !readLists(document.get()) || !readSwitches(document.get())) {
        // Nothing of a failed load is kept.
        reset();
        return cosret::IN_DATA_INVALID;
    }
    markLoaded(text);
    return cosret::OK;
}

bool DevConfigAll::readLists(const cJSON* document) {
    return readEntries(document, "operation_logs", &m_op_logs) &&
           readEntries(document, "support_cos_types", &m_support_cos_types);
}

bool DevConfigAll::readSwitches(const cJSON* document) {
    return requiredSwitch(document, "wbf_as_moh", &m_wbf_as_moh) &&
           requiredSwitch(document, "uart_change_from_57600", &m_uart_change_from_57600) &&
           requiredSwitch(document, "need_check_dev_count", &m_need_check_dev_count) &&
           requiredInt32(document, "enum_retry_count", &m_enum_retry_count) &&
           requiredInt32(document, "enum_retry_gap", &m_enum_retry_gap) &&
           requiredSwitch(document, "sync_device_records", &m_sync_device_records);
}

char* DevConfigAll::getTimeString(char* buffer) {
    if (buffer == nullptr) {
        return nullptr;
    }
    struct timeval now;
    gettimeofday(&now, nullptr);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions below; 45678 microseconds
    // print as 045, and the usual text is 23 characters.
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    // A year beyond four digits is cut at the buffer's end.
    const int written =
        std::snprintf(buffer, kTimeStringSize, "%04d-%02d-%02d %02d:%02d:%02d:%03ld",
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, static_cast<long>(now.tv_usec / 1000));
    if (written < 0) {
        buffer[0] = '\0';
    }
    return buffer;
}

COSAPI_RET DevConfigAll::appendOpLog(const char* device_sn, const char* operation) {
    if (device_sn == nullptr || operation == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    char timestamp[kTimeStringSize];
    const std::string text = entryText(device_sn, operation, getTimeString(timestamp));
    // Without a loaded text there is no document, logs stays null, and the check below refuses the
    // call.
    jsonutil::JsonPtr document(m_loaded ? cJSON_Parse(m_json.c_str()) : nullptr);
    cJSON* logs =
        document ? cJSON_GetObjectItemCaseSensitive(document.get(), "operation_logs") : nullptr;
    jsonutil::JsonPtr entry(cJSON_Parse(text.c_str()));
    if (!cJSON_IsArray(logs) || !entry || text.size() >= kEntryCapacity) {
        return cosret::IN_DATA_INVALID;
    }
    // Index 0 puts the newest entry first, as m_op_logs does below.
    if (!cJSON_InsertItemInArray(logs, 0, entry.get())) {
        return cosret::IN_DATA_INVALID;
    }
    entry.release();  // the document owns it now
    const jsonutil::JsonText printed(cJSON_Print(document.get()));
    if (!printed) {
        return cosret::HOST_MEMORY;
    }
    // Touched only once printing worked, so a failure above leaves list and text as they were.
    // Inserting at the front moves the other entries, so references into m_op_logs held by callers
    // end here.
    m_op_logs.insert(m_op_logs.begin(), DevConfigOpLog(text.c_str()));
    m_json = printed.get();
    return cosret::OK;
}
