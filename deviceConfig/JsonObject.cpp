/*
 * Holds the text and the loaded flag shared by the configuration objects, and runs the common
 * parse: clear, read the fields, then keep the text.
 */
#include "deviceConfig/JsonObject.h"

#include <utility>

#include "deviceConfig/JsonUtil.h"

COSAPI_RET JsonObject::parseJson(const char*) {
    return cosret::NOT_SUPPORTED;
}

std::string JsonObject::getJSON() const {
    return m_loaded ? m_json : std::string();
}

void JsonObject::markLoaded(std::string text) {
    m_json = std::move(text);
    m_loaded = true;
}

void JsonObject::forgetText() {
    m_json.clear();
    m_loaded = false;
}

COSAPI_RET JsonObject::parseEntry(const char* text,
                                  const std::function<bool(const cJSON*)>& readFields) {
    if (text == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Empties m_json before text is read, so text must not point into it.
    clear();
    const jsonutil::JsonPtr entry(cJSON_Parse(text));
    if (!entry || !readFields(entry.get())) {
        clear();
        return cosret::IN_DATA_INVALID;
    }
    markLoaded(text);
    return cosret::OK;
}
