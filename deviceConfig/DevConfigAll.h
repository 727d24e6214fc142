#ifndef DEVICECONFIG_DEVCONFIGALL_H
#define DEVICECONFIG_DEVCONFIGALL_H

#include <cjson/cJSON.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "deviceConfig/DevConfigOpLog.h"
#include "deviceConfig/DevConfigSupportCOSType.h"
#include "deviceConfig/JsonObject.h"

// The whole configuration file: the supported module types, the operation log
// (newest first) and the service-wide switches.
class DevConfigAll : public JsonObject {
  public:
    // Room that getTimeString needs.
    static constexpr size_t kTimeStringSize = 32;

    void clear() override;
    COSAPI_RET parseJson(const char* text) override;

    // Adds an entry at the front of the log, in memory and in the JSON text.
    COSAPI_RET appendOpLog(const char* device_sn, const char* operation);
    // Local time "YYYY-MM-DD hh:mm:ss:mmm" into a buffer of kTimeStringSize bytes.
    static char* getTimeString(char* buffer);

    std::vector<DevConfigSupportCOSType> m_support_cos_types;
    std::vector<DevConfigOpLog> m_op_logs;
    uint8_t m_wbf_as_moh = 1;
    uint8_t m_uart_change_from_57600 = 0;
    uint8_t m_need_check_dev_count = 0;
    uint8_t m_sync_device_records = 0;
    int32_t m_enum_retry_count = 0;
    int32_t m_enum_retry_gap = 0;

  private:
    void reset();
    COSAPI_RET parseDocument(const char* text);
    bool readLists(const cJSON* document);
    bool readSwitches(const cJSON* document);
};

#endif
