#ifndef DEVICECONFIG_DEVCONFIGOPLOG_H
#define DEVICECONFIG_DEVCONFIGOPLOG_H

#include <string>

#include "deviceConfig/JsonObject.h"

// One entry of the operation log: which module, what was done, when.
class DevConfigOpLog : public JsonObject {
  public:
    DevConfigOpLog() = default;
    // Parses the text; an entry that fails stays, unloaded, with what was read.
    explicit DevConfigOpLog(const char* text);

    void clear() override;
    COSAPI_RET parseJson(const char* text) override;

    std::string m_device_sn;
    std::string m_operation;
    std::string m_timestamp;

  private:
    bool readFields(const cJSON* entry);
};

#endif
