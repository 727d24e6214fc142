#ifndef DEVICECONFIG_DEVCONFIGSUPPORTCOSTYPE_H
#define DEVICECONFIG_DEVCONFIGSUPPORTCOSTYPE_H

#include <cjson/cJSON.h>

#include <cstdint>
#include <string>
#include <vector>

#include "deviceConfig/JsonObject.h"

enum _devConfigHardwareType {
    DEV_CONFIG_HW_INVALID = 0,
    DEV_CONFIG_HW_USB = 1,
    DEV_CONFIG_HW_UART = 2,
};

// A USB vendor and product identifier pair.
struct usb_dev_id {
    uint16_t vid;
    uint16_t pid;
};

// How the service treats one module type. COS types and product ids are the
// library's 32-bit values.
class DevConfigSupportCOSType : public JsonObject {
  public:
    static constexpr int32_t kDefaultBaudrate = 115200;
    static constexpr int64_t kDefaultPoaTimeGap = 200;

    DevConfigSupportCOSType() = default;
    // Parses the text; an entry that fails stays, unloaded, with the values read
    // before the failing key and the defaults for the rest.
    explicit DevConfigSupportCOSType(const char* text);

    void clear() override;
    COSAPI_RET parseJson(const char* text) override;

    static const char* getHwTypeString(_devConfigHardwareType type);
    static _devConfigHardwareType getHwTypeFromString(const char* text);

    uint32_t m_cos_type = 0;
    _devConfigHardwareType m_hw_type = DEV_CONFIG_HW_INVALID;
    int32_t m_uart_baudrate = kDefaultBaudrate;
    std::vector<std::string> m_uart_paths;
    uint8_t m_sn_binding = 0;
    std::vector<uint32_t> m_support_pids;
    uint8_t m_start_enroll_id_valid = 0;
    uint32_t m_start_enroll_id = 0;
    uint8_t m_max_total_record_count_valid = 0;
    uint32_t m_max_total_record_count = 0;
    uint8_t m_update_firmware_valid = 0;
    std::vector<uint32_t> m_loader_cos_types;
    uint8_t m_download_firmware_valid = 0;
    std::vector<uint32_t> m_raw_loader_cos_types;
    uint8_t m_record_is_vector = 0;
    std::vector<usb_dev_id> m_usb_ids;
    uint8_t m_support_usb_selective_suspend = 0;
    int64_t m_enroll_timeout = 0;
    uint8_t m_verify_before_enroll = 0;
    uint8_t m_communicate_test_when_enum = 0;
    uint8_t m_support_fast_launch_poa = 0;
    int64_t m_fast_launch_poa_abort_time_gap = 0;
    int64_t m_fast_launch_poa_next_verify_time_gap = 0;

  private:
    bool readFields(const cJSON* entry);
    bool readIdentity(const cJSON* entry);
    bool readUart(const cJSON* entry);
    bool readSlotRange(const cJSON* entry);
    bool readFirmware(const cJSON* entry);
    bool readUsbIds(const cJSON* entry);
    bool readBehaviour(const cJSON* entry);
    bool readFastLaunch(const cJSON* entry);
};

#endif
