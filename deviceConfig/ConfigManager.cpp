/*
 * Keeps one parsed configuration in memory and moves it between its file and the callers.
 * getCurConfig loads on demand: the file is measured, read into a buffer and parsed, and m_config
 * is set only if all of that worked. Callers get a pointer to the held object, may change it, and
 * storeConfig then writes its JSON text back to the same path. Reading and writing share one size
 * bound, so a text that writeFile accepts is not too long for the next load.
 */
#include "deviceConfig/ConfigManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_File.h"
#include "deviceConfig/TR_Log.h"

const char ConfigManager::kConfigPath[] =
    "/opt/apps/com.vantorisk.tr560/files/configs/com.vantorisk.tr560.json";

namespace {

constexpr mode_t kNewConfigMode = 0644;

// A rewritten configuration keeps the permissions the file had.
mode_t modeOf(const std::string& path) {
    struct stat info;
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky:
    // 0100600 gives 0600.
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : kNewConfigMode;
}

// The length of the open file. A longer one than the bound is measured, never read: it
// must cost the start neither its memory nor its time.
COSAPI_RET measureText(int fd, const std::string& path, size_t* size) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
        return cosret::FILE_NOT_FOUND;
    }
    // A file of exactly kMaxConfigBytes still passes, as it does in writeFile.
    if (static_cast<unsigned long long>(info.st_size) > ConfigManager::kMaxConfigBytes) {
        TR_LOG("%s is not valid: longer than %zu bytes", path.c_str(),
               ConfigManager::kMaxConfigBytes);
        return cosret::IN_DATA_INVALID;
    }
    *size = static_cast<size_t>(info.st_size);
    return cosret::OK;
}

}  // namespace

ConfigManager* ConfigManager::getInstance() {
    // Created on first use, destroyed with the configuration when the program exits.
    static ConfigManager instance(kConfigPath);
    return &instance;
}

ConfigManager::ConfigManager(std::string path) : m_path(std::move(path)) {}

COSAPI_RET ConfigManager::getCurConfig(DevConfigAll** out) {
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Zero keeps a held configuration, so repeated calls give the same pointer; after a failed
    // load the next call tries the file again.
    const COSAPI_RET ret = loadConfig(0);
    if (ret == cosret::OK) {
        *out = m_config.get();
    }
    return ret;
}

COSAPI_RET ConfigManager::loadConfig(unsigned char reload) {
    if (reload == 0 && m_config) {
        return cosret::OK;
    }
    // Dropped before the read: pointers from getCurConfig end here, and a reload that fails leaves
    // nothing held.
    m_config.reset();
    return readAndParse();
}

COSAPI_RET ConfigManager::readAndParse() {
    size_t length = 0;
    // The first call only asks for the room, terminator included: a file of 3000 bytes gives 3001.
    // Should the file grow before the second call, that one returns BUFFER_TOO_SMALL and the load
    // fails.
    COSAPI_RET ret = readFile(nullptr, &length);
    std::vector<char> text;
    if (ret == cosret::OK) {
        text.resize(length);
        ret = readFile(text.data(), &length);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    std::unique_ptr<DevConfigAll> config(new (std::nothrow) DevConfigAll);
    if (!config) {
        return cosret::HOST_MEMORY;
    }
    ret = config->parseJson(text.data());
    if (ret == cosret::OK) {
        m_config = std::move(config);
        TR_LOG("readed config: %s", m_config->getJSON().c_str());
    }
    return ret;
}

COSAPI_RET ConfigManager::readFile(char* buffer, size_t* length) {
    TR_LOG("enter function %s", __func__);
    const COSAPI_RET ret = readText(buffer, length);
    TR_LOG("leave function %s, return code 0x%x", __func__, ret);
    return ret;
}

COSAPI_RET ConfigManager::readText(char* buffer, size_t* length) {
    if (length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // A pipe in its place must not hold up the start.
    const int fd = CommUtil_OpenRegular(m_path.c_str());
    if (fd < 0) {
        return cosret::FILE_NOT_FOUND;
    }
    size_t size = 0;
    COSAPI_RET ret = measureText(fd, m_path, &size);
    const size_t needed = size + 1;
    size_t got = 0;
    if (ret == cosret::OK && buffer != nullptr && *length >= needed) {
        // The text ends where the file ends, even if it shrank since it was measured.
        ret = CommUtil_ReadUpTo(fd, buffer, size, &got) ? cosret::OK : cosret::UNKOWN;
        buffer[got] = '\0';
    } else if (ret == cosret::OK && buffer != nullptr) {
        ret = cosret::BUFFER_TOO_SMALL;
    }
    close(fd);
    // Other failures leave the caller's length as it was.
    if (ret == cosret::OK || ret == cosret::BUFFER_TOO_SMALL) {
        *length = needed;
    }
    return ret;
}

COSAPI_RET ConfigManager::writeFile(const char* text) {
    TR_LOG("enter function %s", __func__);
    COSAPI_RET ret = cosret::ARGUMENTBAD;
    // A null text counts as length 0, passes the bound check and leaves with ARGUMENTBAD.
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > kMaxConfigBytes) {
        // The next start would refuse it: the file keeps the last text that it can read.
        ret = cosret::IN_DATA_INVALID;
    } else if (text != nullptr) {
        const CommUtilFileWrite written =
            CommUtil_WriteWholeFile(m_path.c_str(), text, length, modeOf(m_path));
        ret = written == CommUtilFileWrite::WRITTEN       ? cosret::OK
              : written == CommUtilFileWrite::NOT_CREATED ? cosret::FILE_NOT_FOUND
                                                          : cosret::UNKOWN;
    }
    TR_LOG("leave function %s, return code 0x%x", __func__, ret);
    return ret;
}

COSAPI_RET ConfigManager::storeConfig() {
    TR_LOG("enter function %s", __func__);
    COSAPI_RET ret = cosret::IN_DATA_INVALID;
    if (!m_config) {
        TR_LOG("device config not inited");
    } else {
        // The text kept by the object is written, not its fields: appendOpLog updates both, while
        // a value assigned straight to a public member does not reach the file.
        const std::string text = m_config->getJSON();
        ret = writeFile(text.c_str());
        if (ret == cosret::OK) {
            TR_LOG("written config: %s", text.c_str());
        }
    }
    TR_LOG("leave function %s, return code 0x%x", __func__, ret);
    return ret;
}

void ConfigManager::removeWriteLeftovers() const {
    CommUtil_RemoveWriteLeftoversOf(m_path.c_str());
}
