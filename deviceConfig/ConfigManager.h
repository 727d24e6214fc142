#ifndef DEVICECONFIG_CONFIGMANAGER_H
#define DEVICECONFIG_CONFIGMANAGER_H

#include <cstddef>
#include <memory>
#include <string>

#include "COSAPI/COSAPI_Ret.h"
#include "deviceConfig/DevConfigAll.h"

// Holds the configuration read from one file. The service uses the instance for
// the fixed path; a successful load is kept until the process ends.
class ConfigManager {
  public:
    static const char kConfigPath[];
    // Far above any real configuration (a few kilobytes): a longer file is not valid,
    // and is neither read nor written.
    static constexpr size_t kMaxConfigBytes = size_t{1} << 20;

    static ConfigManager* getInstance();

    explicit ConfigManager(std::string path);

    // Loads the file when nothing is held; out stays untouched on failure.
    COSAPI_RET getCurConfig(DevConfigAll** out);
    bool loaded() const { return m_config != nullptr; }
    COSAPI_RET loadConfig(unsigned char reload);
    // The whole file as text. A null buffer or a short length only reports the
    // needed length (file size + 1). A file longer than kMaxConfigBytes:
    // IN_DATA_INVALID.
    COSAPI_RET readFile(char* buffer, size_t* length);
    // Replaces the file whole with the text.
    COSAPI_RET writeFile(const char* text);
    COSAPI_RET storeConfig();
    // Removes the temporary files that a rewrite killed mid-way left beside the file.
    void removeWriteLeftovers() const;

  private:
    COSAPI_RET readText(char* buffer, size_t* length);
    COSAPI_RET readAndParse();

    std::string m_path;
    std::unique_ptr<DevConfigAll> m_config;
};

#endif
