/*
 * Holds two checks of fingerprint modules. The G742 check takes the serial path from a
 * configuration file, opens the module there, reads its version, calibrates it and leaves the
 * verdict in a result file. The G744 check opens its module, shows the firmware version and
 * configuration, and stores ten sensor images. A failed step generally skips those that follow,
 * but the G742 check still writes its result file once both paths are built.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tools/common/TestFPModuleKey.h"
#include "tools/common/TestFPModuleKeySupport.h"
#include "tools/common/TestFPModuleQC.h"
#include "tools/common/TestFPModuleReplies.h"
#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

using key::KeyModule;

constexpr uint8_t kConfigMarker = 0x14;
const char kDefaultSerialPath[] = "/dev/ttyAMA1";
constexpr size_t kImageBufferSize = 0x20000;
constexpr size_t kImageCount = 10;
constexpr size_t kImageWidth = 144;
constexpr size_t kImageHeight = 64;
constexpr unsigned long kConfigReplySize = 256;

COSAPI_RET fileIn(const _testContext* context, const char* name, std::string* path) {
    if (context == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    *path = std::string(context->appDir) + name;
    // The name is joined without a separator, so appDir must end in one. A path of kPathSize or
    // more characters is refused, which leaves room for a terminator.
    return path->size() < kPathSize ? cosret::OK : cosret::BUFFER_TOO_SMALL;
}

// The serial path the configuration names; a missing configuration is made with the
// default. A longer file is read no further than the configuration's size.
COSAPI_RET readSerialPath(const std::string& configPath, std::string* serialPath) {
    // Zero filled, so the part of a newly made file that follows the default path is zero.
    uint8_t config[line::kConfigFileSize] = {};
    FILE* file = std::fopen(configPath.c_str(), "rb");
    if (file != nullptr) {
        const size_t read = std::fread(config, 1, sizeof(config), file);
        std::fclose(file);
        *serialPath = line::serialPathOf(config, read);
        return cosret::OK;
    }
    config[0] = kConfigMarker;
    // Byte 0 is the marker and the path starts at byte 1; the 13 bytes copied include the
    // terminator.
    memcpy(config + 1, kDefaultSerialPath, sizeof(kDefaultSerialPath));
    const COSAPI_RET ret = writeFile(configPath.c_str(), config, sizeof(config));
    if (ret != cosret::OK) {
        std::printf("open config failed\n");
        return cosret::FILE_NOT_FOUND;
    }
    *serialPath = kDefaultSerialPath;
    return cosret::OK;
}

// Opens the module on `serialPath`, reads its version and calibrates it; `*lines` gets the
// result lines.
COSAPI_RET calibrateAndRecord(const std::string& serialPath, std::string* lines) {
    // The early returns below leave *lines empty, which tells test_g742_fp_get_version that there
    // is no version to record.
    KeyModule m;
    COSAPI_RET ret = m.open(FPMODULE_G742, false, false, serialPath.c_str());
    if (ret != cosret::OK) {
        std::printf("open device failed\n");
        return ret;
    }
    _COSAPI_DevInfo info{};
    ret = COSAPI_GetDeviceInfo(m.handle(), nullptr, devinfo::SERIAL_NUMBER | devinfo::COS_VERSION,
                               &info);
    if (ret != cosret::OK) {
        std::printf("get dev info failed\n");
        return ret;
    }
    // A failed calibration does not return early: the version is known by then, so the result
    // lines are still made, with failed in front.
    ret = COSAPI_CalibrateFP(m.handle(), nullptr);
    if (ret != cosret::OK) {
        std::printf("init device failed\n");
    }
    const char* result = ret == cosret::OK ? "success" : "failed";
    std::printf("%s\n", result);
    *lines = std::string(result) + "\n" + line::versionLine(info) + "\n";
    return ret;
}

COSAPI_RET printConfiguration(void* handle) {
    uint8_t reply[kConfigReplySize] = {};
    unsigned long length = sizeof(reply);
    const std::vector<uint8_t> request = line::packet(line::kReadConfigCommand, {});
    const COSAPI_RET ret =
        COSAPI_SendCommand(handle, nullptr, request.data(), request.size(), reply, &length);
    // The reply must reach past the status offset, otherwise the subtraction below could wrap to a
    // huge length, and it must not claim more than the buffer holds. A good status with a bad
    // length becomes RECEIVE_DATA_INVALID.
    if (ret != cosret::OK || length <= line::kPacketStatusOffset || length > sizeof(reply)) {
        std::printf("获取配置失败, Bin01\n请确认设备连接正常\n");
        std::printf("================ 检测未通过 ================\n");
        return ret != cosret::OK ? ret : cosret::RECEIVE_DATA_INVALID;
    }
    std::printf("配置信息：");
    print_buf(reply + line::kPacketStatusOffset, length - line::kPacketStatusOffset);
    std::printf("\n");
    return cosret::OK;
}

COSAPI_RET takeImages(void* handle, const char* directory) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kImageBufferSize]());
    if (!buffer) {
        return cosret::ARGUMENTBAD;
    }
    std::printf("请按压%zd次手指：\n", kImageCount);
    for (size_t i = 0; i < kImageCount; ++i) {
        std::printf("请按压手指(%zd/%zd)...\n", i + 1, kImageCount);
        // Set again for each image, because the call may replace the capacity with the length it
        // returns.
        unsigned long length = kImageBufferSize;
        COSAPI_RET ret = COSAPI_GetSensorImage(handle, nullptr, 1, buffer.get(), &length);
        if (ret == cosret::OK) {
            // Stored images are numbered from 0, while the prompt counts from 1.
            ret = key::storeImage(directory, "finger", i, kImageWidth, kImageHeight, buffer.get());
        }
        if (ret != cosret::OK) {
            return ret;
        }
    }
    std::printf("\n================ 检测成功 ================\n");
    return cosret::OK;
}

}  // namespace

COSAPI_RET test_g742_fp_get_version(const _testContext* context) {
    std::string resultPath;
    std::string configPath;
    COSAPI_RET ret = fileIn(context, "testResult.txt", &resultPath);
    if (ret == cosret::OK) {
        ret = fileIn(context, "fpconfig", &configPath);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // An old result is removed first, so a run that breaks off does not leave an earlier verdict
    // behind.
    std::remove(resultPath.c_str());
    std::string serialPath;
    std::string lines;
    ret = readSerialPath(configPath, &serialPath);
    if (ret == cosret::OK) {
        ret = calibrateAndRecord(serialPath, &lines);
    }
    // Covers a failure in the configuration, the opening or the device info, where
    // calibrateAndRecord made no lines.
    if (lines.empty()) {
        lines = "failed\n";
        std::printf("%s", lines.c_str());
    }
    const COSAPI_RET written =
        writeFile(resultPath.c_str(), reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
    // The check's own error takes precedence over a failed write.
    return ret != cosret::OK ? ret : written;
}

COSAPI_RET test_g744_fp_get_image(const _testContext* context) {
    if (context == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    KeyModule m;
    const _COSAPI_COSTYPE types[] = {USB_MOH_7VEX};
    COSAPI_RET ret = m.openFirstOf(types, 1);
    if (ret != cosret::OK) {
        return ret;
    }
    _COSAPI_DevInfo info{};
    ret = COSAPI_GetDeviceInfo(m.handle(), nullptr, devinfo::FIRMWARE_VERSION, &info);
    if (ret == cosret::OK) {
        info.szFirmwareVersion[sizeof(info.szFirmwareVersion) - 1] = '\0';
        std::printf("固件版本号: %s\n", info.szFirmwareVersion);
        ret = printConfiguration(m.handle());
    }
    if (ret == cosret::OK) {
        ret = takeImages(m.handle(), context->appDir);
    }
    // The module is open here, so a finger operation that a failed step left running is aborted
    // before leaving.
    if (ret != cosret::OK) {
        COSAPI_AbortFP(m.handle(), nullptr);
    }
    return ret;
}

}  // namespace trftools
