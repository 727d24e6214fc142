/*
 * Loads the JSON test configuration and caches it by path. loadConfig makes the path absolute,
 * reads and parses the file, and parseFile then walks its top-level sections. Each section is
 * printed back to text and given to the parseJson overload for its record type. getInstance puts
 * the cache in front of this and also remembers failures.
 */
#include "tools/common/TestConfigure.h"

#include <cjson/cJSON.h>

#include <memory>
#include <new>
#include <vector>

#include "deviceConfig/JsonUtil.h"
#include "tools/common/TestUtil.h"

namespace trftools {

// Owns the configurations; getInstance hands out plain pointers into it, so an entry must not be
// erased or replaced while callers may hold one.
std::map<std::string, std::unique_ptr<TestConfigure>> TestConfigure::m_instances;

namespace {

using jsonutil::JsonPtr;
using jsonutil::JsonText;

// The file as NUL-terminated text.
COSAPI_RET readText(const char* path, std::vector<uint8_t>* text) {
    const COSAPI_RET ret = readWholeFile(path, text);
    // cJSON_Parse finds the end of the text by this byte. It is added even after a failed read,
    // whose code the caller checks first.
    text->push_back('\0');
    return ret;
}

// Hands one object of the file to its section parser as text.
template <typename Record>
COSAPI_RET parseSection(const cJSON* item, Record* record) {
    JsonText printed(cJSON_PrintUnformatted(item));
    if (!printed) {
        return cosret::HOST_MEMORY;
    }
    return TestConfigure::parseJson(printed.get(), record);
}

// A section the file may leave out; present, it must be an object its parser accepts.
template <typename Record>
COSAPI_RET parseOptionalSection(const cJSON* root, const char* key, Record* record) {
    // Null means the key is absent and the record keeps its defaults. A JSON null is an item of
    // its own and is refused as not being an object.
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, key);
    if (item == nullptr) {
        return cosret::OK;
    }
    return cJSON_IsObject(item) ? parseSection(item, record) : cosret::IN_DATA_INVALID;
}

// Every entry joins the list, also one whose parser stopped early.
COSAPI_RET parseEntries(const cJSON* root, std::vector<TestConfig_COSConfigure>* entries) {
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "support_cos_configures");
    // This also catches a missing key, because cJSON_IsArray is false for a null item.
    if (!cJSON_IsArray(list)) {
        return cosret::IN_DATA_INVALID;
    }
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, list) {
        TestConfig_COSConfigure entry;
        JsonText printed(cJSON_PrintUnformatted(element));
        if (!printed) {
            return cosret::HOST_MEMORY;
        }
        TestConfigure::parseJson(printed.get(), &entry);
        entries->push_back(std::move(entry));
    }
    return cosret::OK;
}

// The entry list and the library section are required, the three tool sections optional. The first
// failure ends the walk and leaves the sections read before it in `configure`.
COSAPI_RET parseFile(const cJSON* root, TestConfigure* configure) {
    COSAPI_RET ret = parseEntries(root, &configure->support_cos_configures);
    if (ret != cosret::OK) {
        return ret;
    }
    const cJSON* library = cJSON_GetObjectItemCaseSensitive(root, "cosapi_library_configure");
    if (!cJSON_IsObject(library)) {
        return cosret::IN_DATA_INVALID;
    }
    ret = parseSection(library, &configure->cosapi_library_configure);
    if (ret != cosret::OK) {
        return ret;
    }
    ret = parseOptionalSection(root, "tool_configure_update_cos",
                               &configure->tool_configure_update_cos);
    if (ret != cosret::OK) {
        return ret;
    }
    ret = parseOptionalSection(root, "tool_configure_get_image_ex",
                               &configure->tool_configure_get_image_ex);
    if (ret != cosret::OK) {
        return ret;
    }
    return parseOptionalSection(root, "tool_configure_out_fp", &configure->tool_configure_out_fp);
}

}  // namespace

// The record is reset before loading because the entry list is appended to; without that, a reused
// record would keep its old entries.
COSAPI_RET TestConfigure::loadConfig(const char* path, TestConfigure* configure) {
    if (path == nullptr || configure == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    *configure = TestConfigure{};
    char absolute[kPathSize];
    COSAPI_RET ret = test_util_expand_path_to_absolute(path, absolute, sizeof(absolute));
    if (ret != cosret::OK) {
        return ret;
    }
    std::vector<uint8_t> text;
    ret = readText(absolute, &text);
    if (ret != cosret::OK) {
        return ret;
    }
    JsonPtr root(cJSON_Parse(reinterpret_cast<const char*>(text.data())));
    if (!root) {
        return cosret::IN_DATA_INVALID;
    }
    return parseFile(root.get(), configure);
}

COSAPI_RET TestConfigure::getInstance(const char* path, const TestConfigure** configure) {
    if (path == nullptr || configure == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    auto found = m_instances.find(path);
    // The key is the path as the caller spelled it, so two spellings of one file are loaded
    // separately.
    if (found == m_instances.end()) {
        std::unique_ptr<TestConfigure> loaded(new (std::nothrow) TestConfigure);
        if (loaded && loadConfig(path, loaded.get()) != cosret::OK) {
            loaded.reset();
        }
        // A null pointer is stored after a failed load or allocation, so the next call finds the
        // entry and does not read the file again.
        found = m_instances.emplace(path, std::move(loaded)).first;
    }
    *configure = found->second.get();
    // The first failing call reports this code too, whatever loadConfig returned.
    return *configure != nullptr ? cosret::OK : cosret::IN_DATA_INVALID;
}

}  // namespace trftools
