/*
 * Holds the section parsers of the test configuration, each a chain of calls on a SectionReader
 * that copies JSON keys into a record. The reader carries one success flag through the chain: once
 * a key fails, the later calls store nothing, and status or finish reports the result at the end.
 * Sections nested in a COS entry go back through TestConfigure::parseJson with their own reader. A
 * record that fails halfway keeps the values already read, with defaults in the other fields, so
 * `inited` is what tells a complete one.
 */
#include <cjson/cJSON.h>

#include "deviceConfig/JsonUtil.h"
#include "tools/common/TestConfigure.h"

namespace trftools {

namespace {

using jsonutil::Got;
using jsonutil::JsonPtr;

// Reads the keys of one section in order; the first required key that is missing or
// of the wrong type, or an optional one of the wrong type, stops it for good and
// leaves what was read before in place.
class SectionReader {
  public:
    explicit SectionReader(const char* text)
        : m_root(text != nullptr ? cJSON_Parse(text) : nullptr) {
        // Null text, text that does not parse and a root that is no object all end here as a
        // failed reader, because cJSON_IsObject is false for null.
        m_ok = cJSON_IsObject(m_root.get());
    }

    bool ok() const { return m_ok; }
    const cJSON* root() const { return m_root.get(); }

    // The value goes through a local and is cast to the field's type, so one template serves
    // integers of several widths as well as the enum fields. The field is written only if take
    // agrees.
    template <typename T>
    SectionReader& number(const char* key, T* field) {
        int64_t value = 0;
        if (take(jsonutil::number(m_root.get(), key, &value), true)) {
            *field = static_cast<T>(value);
        }
        return *this;
    }

    // A missing key leaves the field alone.
    template <typename T>
    SectionReader& optionalNumber(const char* key, T* field) {
        int64_t value = 0;
        if (take(jsonutil::number(m_root.get(), key, &value), false)) {
            *field = static_cast<T>(value);
        }
        return *this;
    }

    SectionReader& text(const char* key, std::string* field) {
        std::string value;
        if (take(jsonutil::string(m_root.get(), key, &value), true)) {
            *field = value;
        }
        return *this;
    }

    // A text that picks one of `names` (index + 1); any other text gives 0.
    template <size_t N>
    SectionReader& choice(const char* key, const char* const (&names)[N], uint32_t* field) {
        // With {"usb", "uart"}, "uart" is found at index 1 and gives 2, which is HW_TYPE_UART. An
        // unknown text is no failure and gives 0, while a missing key stops the reader.
        std::string value;
        if (take(jsonutil::string(m_root.get(), key, &value), true)) {
            *field = 0;
            for (size_t i = 0; i < N; ++i) {
                if (value == names[i]) {
                    *field = static_cast<uint32_t>(i + 1);
                }
            }
        }
        return *this;
    }

    // Appends to the field and does not clear it. The numbers are collected in a local list first,
    // so an element that cannot be converted fails the reader without leaving half a list behind.
    template <typename T>
    SectionReader& numberList(const char* key, std::vector<T>* field) {
        const cJSON* array = nullptr;
        std::vector<uint32_t> values;
        if (take(jsonutil::array(m_root.get(), key, &array), true) &&
            fail(!jsonutil::numberList(array, &values))) {
            for (uint32_t value : values) {
                field->push_back(static_cast<T>(value));
            }
        }
        return *this;
    }

    // Works like numberList: it adds the texts to the field only after the whole array has been
    // converted.
    SectionReader& textList(const char* key, std::vector<std::string>* field) {
        const cJSON* array = nullptr;
        std::vector<std::string> values;
        if (take(jsonutil::array(m_root.get(), key, &array), true) &&
            fail(!jsonutil::stringList(array, &values))) {
            field->insert(field->end(), values.begin(), values.end());
        }
        return *this;
    }

    // An optional object handed, as text, to its own parser.
    template <typename Record>
    SectionReader& section(const char* key, Record* record) {
        if (!m_ok) {
            return *this;
        }
        // An absent key leaves the reader good and the record at its defaults.
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(m_root.get(), key);
        if (item == nullptr) {
            return *this;
        }
        // fail returns true while the reader is good, so the body runs only for an object;
        // anything else under this key has just failed the reader.
        if (fail(!cJSON_IsObject(item))) {
            jsonutil::JsonText printed(cJSON_PrintUnformatted(item));
            // The null test must come first, as it keeps a failed print away from the parser. A
            // nested parser that fails also fails this reader, though what it had read stays in
            // `record`.
            fail(printed == nullptr ||
                 TestConfigure::parseJson(printed.get(), record) != cosret::OK);
        }
        return *this;
    }

    // For a record without an `inited` field of its own; the others end with finish.
    COSAPI_RET status() const { return m_ok ? cosret::OK : cosret::IN_DATA_INVALID; }

    // Ends the section as complete.
    COSAPI_RET finish(uint8_t* inited) const {
        if (m_ok) {
            *inited = 1;
        }
        return status();
    }

  private:
    // True when the value may be stored.
    bool take(Got got, bool required) {
        // Keeps the first failure final: a good value that comes after it is not stored.
        if (!m_ok) {
            return false;
        }
        // An absent optional key passes this test with the reader still good, yet the return below
        // is false, so the caller leaves its field alone.
        if (got == Got::kBad || (required && got == Got::kAbsent)) {
            m_ok = false;
        }
        return m_ok && got == Got::kValue;
    }

    // Records a failure; true while the reader is still good.
    bool fail(bool failed) {
        if (failed) {
            m_ok = false;
        }
        return m_ok;
    }

    JsonPtr m_root;
    bool m_ok = false;
};

// The order of these three lists must follow the enumerators in the header, since choice stores
// index + 1.
constexpr const char* kHwTypes[] = {"usb", "uart"};
// Gives moc 1, moh 2 and mos 3, the values of FINGER_MODE_MOC, FINGER_MODE_MOH and
// FINGER_MODE_MOS.
constexpr const char* kFingerModes[] = {"moc", "moh", "mos"};
// The default flow has no name here: any other text gives 0, which is GET_IMAGE_TYPE_DEFAULT.
constexpr const char* kImageTypes[] = {"smodule", "simple"};

}  // namespace

COSAPI_RET TestConfigure::parseJson(const char* text, TestConfig_COSConfigure* record) {
    SectionReader read(text);
    // Read at full width and reduced to 0 or 1 afterwards, because a direct cast to uint8_t would
    // turn 256 into 0. A missing key leaves it 0.
    int64_t isLoader = 0;
    read.number("cos_type", &record->cos_type)
        .number("loader_type", &record->loader_type)
        .choice("hw_type", kHwTypes, &record->hw_type)
        .optionalNumber("is_loader", &isLoader);
    if (read.ok()) {
        record->is_loader = isLoader != 0 ? 1 : 0;
    }
    // The three serial port keys are required for a UART module and not looked at for others, so
    // hw_type has to be read before them. If the reader has already failed, these calls store
    // nothing.
    if (record->hw_type == HW_TYPE_UART) {
        read.textList("uart_paths", &record->uart_paths)
            .number("uart_baudrate", &record->uart_baudrate)
            .number("uart_stop_bit", &record->uart_stop_bit);
    }
    read.section("dev_info", &record->dev_info)
        .section("finger_module_feature", &record->finger_module_feature);
    return read.status();
}

COSAPI_RET TestConfigure::parseJson(const char* text, TestConfig_DeviceInfo* record) {
    SectionReader read(text);
    return read.number("sn_len", &record->sn_len).finish(&record->inited);
}

COSAPI_RET TestConfigure::parseJson(const char* text, TestConfig_FingerModuleFeature* record) {
    SectionReader read(text);
    // Every key here is required. The first one missing leaves itself and all later fields at the
    // header's defaults and `inited` at 0.
    return read.choice("finger_mode", kFingerModes, &record->finger_mode)
        .number("support_set_enroll_id", &record->support_set_enroll_id)
        .number("support_data_record", &record->support_data_record)
        .number("support_verify_seperate_records", &record->support_verify_seperate_records)
        .number("support_verify_mos_extract_feature", &record->support_verify_mos_extract_feature)
        .number("support_return_enroll_result", &record->support_return_enroll_result)
        .number("support_set_enroll_count", &record->support_set_enroll_count)
        .number("img_width", &record->img_width)
        .number("img_height", &record->img_height)
        .numberList("support_pids", &record->support_pids)
        .number("crypt_communicate", &record->crypt_communicate)
        .finish(&record->inited);
}

COSAPI_RET TestConfigure::parseJson(const char* text, TestConfig_COSAPI_Library_Configure* record) {
    SectionReader read(text);
    return read.number("enable_log", &record->enable_log).finish(&record->inited);
}

COSAPI_RET TestConfigure::parseJson(const char* text, TestConfig_ToolConfigure_UpdateCOS* record) {
    SectionReader read(text);
    read.numberList("origin_cos_types", &record->origin_cos_types)
        .numberList("dest_cos_types", &record->dest_cos_types)
        .text("cos_path", &record->cos_path)
        .number("start_check", &record->start_check)
        .number("start_devinfo", &record->start_devinfo)
        .number("end_check", &record->end_check)
        .number("end_devinfo", &record->end_devinfo)
        .number("easy_text", &record->easy_text)
        .number("remove_all_records", &record->remove_all_records)
        .number("loop", &record->loop);
    // This optional text is read by hand because the record also notes whether the key was there,
    // which the chained calls do not report.
    if (read.ok()) {
        std::string version;
        const Got got = jsonutil::string(read.root(), "dest_fw_version", &version);
        if (got == Got::kBad) {
            // Returns directly because this lookup bypasses the reader's flag; finish would still
            // see a good reader and mark the record complete.
            return cosret::IN_DATA_INVALID;
        }
        // For an absent key the flag becomes 0 and the version an empty string.
        record->has_dest_fw_version = got == Got::kValue ? 1 : 0;
        record->dest_fw_version = version;
    }
    return read.finish(&record->inited);
}

COSAPI_RET TestConfigure::parseJson(const char* text, TestConfig_ToolConfigure_GetImageEx* record) {
    SectionReader read(text);
    return read.text("db_name", &record->db_name)
        .number("default_enroll_count", &record->default_enroll_count)
        .number("default_verify_0_count", &record->default_verify_0_count)
        .number("default_verify_45_count", &record->default_verify_45_count)
        .number("default_verify_90_count", &record->default_verify_90_count)
        .choice("get_image_type", kImageTypes, &record->get_image_type)
        .number("with_ms", &record->with_ms)
        .finish(&record->inited);
}

COSAPI_RET TestConfigure::parseJson(const char* text, TestConfig_ToolConfigure_OutFP* record) {
    // Only enroll_verify_timeout may be left out, and it then keeps its default of 0; the other
    // three keys are required.
    SectionReader read(text);
    return read.number("custom_enroll_start", &record->custom_enroll_start)
        .number("enroll_start_id", &record->enroll_start_id)
        .number("auto_test_id", &record->auto_test_id)
        .optionalNumber("enroll_verify_timeout", &record->enroll_verify_timeout)
        .finish(&record->inited);
}

}  // namespace trftools
