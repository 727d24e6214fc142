#ifndef DEVICECONFIG_JSONUTIL_H
#define DEVICECONFIG_JSONUTIL_H

#include <cjson/cJSON.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Typed reading of the configuration's JSON values.
namespace jsonutil {

struct JsonDeleter {
    void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

struct TextDeleter {
    void operator()(char* text) const { cJSON_free(text); }
};
using JsonText = std::unique_ptr<char, TextDeleter>;

// What reading one key found.
enum class Got { kValue, kAbsent, kBad };

// A required key must hold a value; an optional one may also be absent.
inline bool isRequiredOk(Got got) {
    return got == Got::kValue;
}
inline bool isOptionalOk(Got got) {
    return got != Got::kBad;
}

// The integer value of a JSON number (fraction dropped, clamped to 64 bits).
Got number(const cJSON* object, const char* key, int64_t* value);
Got string(const cJSON* object, const char* key, std::string* value);
Got array(const cJSON* object, const char* key, const cJSON** value);

// Every element of the array must be a number; each one's low 32 bits are kept.
bool numberList(const cJSON* array, std::vector<uint32_t>* values);
bool stringList(const cJSON* array, std::vector<std::string>* values);

// A switch keeps the low 8 bits of the number.
inline uint8_t switchOf(int64_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// The text as a JSON string literal, quotes and escapes included; "" when it
// cannot be made.
std::string quoted(const std::string& text);

}  // namespace jsonutil

#endif
