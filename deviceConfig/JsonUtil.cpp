/*
 * Fetches typed values from cJSON trees and keeps a missing key apart from one whose value has the
 * wrong type. The keyed readers share one lookup that takes the cJSON type test as a parameter,
 * and the list readers walk an array already fetched. Numbers pass through one clamping conversion
 * before they are narrowed.
 */
#include "deviceConfig/JsonUtil.h"

#include <cmath>

namespace jsonutil {

namespace {

int64_t integerOf(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // The literal rounds to 2^63 as a double, the first value that no longer fits; casting it
    // would be undefined.
    if (value >= 9223372036854775807.0) {
        return INT64_MAX;
    }
    if (value <= -9223372036854775808.0) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(value);
}

// The key's item when it has the wanted type.
Got typed(const cJSON* object, const char* key, cJSON_bool (*isType)(const cJSON*),
          const cJSON** item) {
    *item = cJSON_GetObjectItemCaseSensitive(object, key);
    if (*item == nullptr) {
        return Got::kAbsent;
    }
    // A JSON null is an item of another type, so it counts as bad, not absent.
    return isType(*item) ? Got::kValue : Got::kBad;
}

}  // namespace

Got number(const cJSON* object, const char* key, int64_t* value) {
    const cJSON* item = nullptr;
    const Got got = typed(object, key, cJSON_IsNumber, &item);
    // Unless the value is good, the caller's variable keeps what it held, such as a default.
    if (got == Got::kValue) {
        *value = integerOf(item->valuedouble);
    }
    return got;
}

Got string(const cJSON* object, const char* key, std::string* value) {
    const cJSON* item = nullptr;
    const Got got = typed(object, key, cJSON_IsString, &item);
    if (got == Got::kValue) {
        *value = item->valuestring;
    }
    return got;
}

Got array(const cJSON* object, const char* key, const cJSON** value) {
    return typed(object, key, cJSON_IsArray, value);
}

bool numberList(const cJSON* array, std::vector<uint32_t>* values) {
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, array) {
        if (!cJSON_IsNumber(element)) {
            return false;
        }
        // -1 becomes 4294967295. Elements read before a bad one stay in the vector.
        values->push_back(static_cast<uint32_t>(integerOf(element->valuedouble)));
    }
    return true;
}

bool stringList(const cJSON* array, std::vector<std::string>* values) {
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, array) {
        if (!cJSON_IsString(element) || element->valuestring == nullptr) {
            return false;
        }
        values->push_back(element->valuestring);
    }
    return true;
}

std::string quoted(const std::string& text) {
    JsonPtr item(cJSON_CreateString(text.c_str()));
    JsonText printed(item ? cJSON_PrintUnformatted(item.get()) : nullptr);
    return printed ? std::string(printed.get()) : std::string();
}

}  // namespace jsonutil
