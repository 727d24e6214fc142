#ifndef DEVICECONFIG_JSONOBJECT_H
#define DEVICECONFIG_JSONOBJECT_H

#include <cjson/cJSON.h>

#include <functional>
#include <string>

#include "COSAPI/COSAPI_Ret.h"

// Base of every configuration object: its JSON text, kept once it parsed.
class JsonObject {
  public:
    JsonObject() = default;
    virtual ~JsonObject() = default;

    virtual void clear() {}
    virtual COSAPI_RET parseJson(const char* text);
    // The JSON text when loaded, else the empty text.
    virtual std::string getJSON() const;

    bool isLoaded() const { return m_loaded; }

  protected:
    // Parses one entry: clear(), then readFields on the parsed text; a failure
    // clears again and gives IN_DATA_INVALID, success keeps the text.
    COSAPI_RET parseEntry(const char* text, const std::function<bool(const cJSON*)>& readFields);
    void markLoaded(std::string text);
    void forgetText();

    std::string m_json;
    bool m_loaded = false;
};

#endif
