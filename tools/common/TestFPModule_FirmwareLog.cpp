#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "tools/common/TestFPModuleKeySupport.h"
#include "tools/common/TestFPModuleQC.h"
#include "tools/common/TestFPModuleReplies.h"
#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

using key::KeyModule;

const _COSAPI_COSTYPE kLogModules[] = {USB_MOC_DATA_INTER_TR560, USB_MOC_DATA_COMMON_160,
                                       USB_MOC_DATA_COMMON_96};

using line::RawReply;

// Sends a packet; prints what went wrong when the module does not answer with success.
COSAPI_RET exchange(void* handle, const std::vector<uint8_t>& request, RawReply* reply,
                    const char* failed, const uint8_t** data, size_t* size) {
    const COSAPI_RET ret = line::sendPacket(handle, request, reply);
    if (ret != cosret::OK) {
        std::printf("%s\n", failed);
        return ret;
    }
    return line::replyData(*reply, data, size);
}

COSAPI_RET readLog(void* handle, std::vector<uint8_t>* log) {
    for (size_t block = 0; block < line::kLogBlocks; ++block) {
        const size_t offset = block * line::kLogBlockSize;
        RawReply reply;
        char failed[96];
        std::snprintf(failed, sizeof(failed), "读取FLASH失败，offset=0x%zx, length=0x%zx", offset,
                      line::kLogBlockSize);
        const uint8_t* data = nullptr;
        size_t size = 0;
        const COSAPI_RET ret =
            exchange(handle, line::logBlockRequest(block), &reply, failed, &data, &size);
        if (ret != cosret::OK) {
            return ret;
        }
        log->insert(log->end(), data, data + size);
        std::printf("progress: %zd / %zd\n", block, line::kLogBlocks);
    }
    return cosret::OK;
}

}  // namespace

COSAPI_RET test_fpmodule_clear_firmware_log() {
    KeyModule m;
    COSAPI_RET ret = m.openFirstOf(kLogModules, std::size(kLogModules));
    if (ret != cosret::OK) {
        std::printf("打开设备失败, 请确认设备连接正常\n");
        return ret;
    }
    RawReply serial;
    const uint8_t* data = nullptr;
    size_t size = 0;
    ret = exchange(m.handle(), line::packet(line::kReadSerialCommand, {}), &serial, "读取SN失败",
                   &data, &size);
    if (ret != cosret::OK) {
        return ret;
    }
    // The serial number goes back as it came; a reply that does not hold it is refused.
    std::vector<uint8_t> number(line::kSerialSize);
    ret = line::serialInReply(serial.bytes, serial.length, number.data());
    if (ret != cosret::OK) {
        std::printf("接收的数据格式有误\n");
        return ret;
    }
    RawReply written;
    return exchange(m.handle(), line::packet(line::kWriteSerialCommand, number), &written,
                    "写入SN失败", &data, &size);
}

COSAPI_RET test_fpmodule_export_firmware_log(const _testContext* context) {
    if (context == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const std::string path = std::string(context->appDir) + "firmware_log.txt";
    KeyModule m;
    COSAPI_RET ret = m.openFirstOf(kLogModules, std::size(kLogModules));
    if (ret != cosret::OK) {
        std::printf("打开设备失败, 请确认设备连接正常\n");
        return ret;
    }
    if (path.size() >= kPathSize || writeFile(path.c_str(), nullptr, 0) != cosret::OK) {
        std::printf("打开文件失败\n");
        return cosret::FILE_NOT_FOUND;
    }
    std::vector<uint8_t> log;
    ret = readLog(m.handle(), &log);
    // What was read before a failure is kept.
    const COSAPI_RET stored = writeFile(path.c_str(), log.data(), log.size());
    return ret != cosret::OK ? ret : stored;
}

}  // namespace trftools
