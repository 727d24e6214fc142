/*
 * Reads one log entry through the base class's parseEntry, which calls clear() and then
 * readFields; all three strings are required.
 */
#include "deviceConfig/DevConfigOpLog.h"

#include "deviceConfig/JsonUtil.h"

using jsonutil::isRequiredOk;

DevConfigOpLog::DevConfigOpLog(const char* text) {
    parseJson(text);
}

void DevConfigOpLog::clear() {
    // Returning here keeps the strings of an entry whose parse failed, since parseEntry clears
    // again while it is still unloaded.
    if (!m_loaded) {
        return;
    }
    m_device_sn.clear();
    m_operation.clear();
    m_timestamp.clear();
    forgetText();
}

COSAPI_RET DevConfigOpLog::parseJson(const char* text) {
    return parseEntry(text, [this](const cJSON* entry) { return readFields(entry); });
}

bool DevConfigOpLog::readFields(const cJSON* entry) {
    return isRequiredOk(jsonutil::string(entry, "device_sn", &m_device_sn)) &&
           isRequiredOk(jsonutil::string(entry, "operation", &m_operation)) &&
           isRequiredOk(jsonutil::string(entry, "timestamp", &m_timestamp));
}
