#include <algorithm>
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

constexpr unsigned long kReplySize = 1536;
constexpr size_t kHeaderSize = line::kPacketHeaderSize;
constexpr size_t kLogBlocks = 64;
constexpr size_t kLogBlockSize = 1024;
constexpr uint8_t kReadSerial = 0xA1;
constexpr uint8_t kWriteSerial = 0xA2;
constexpr uint8_t kReadLog = 0xA4;

const _COSAPI_COSTYPE kLogModules[] = {USB_MOC_DATA_INTER_TR560, USB_MOC_DATA_COMMON_160,
                                       USB_MOC_DATA_COMMON_96};

// A module packet: prefix, address, big-endian length of command and data, command.
std::vector<uint8_t> packet(uint8_t command, const std::vector<uint8_t>& data) {
    const size_t length = data.size() + 1;
    std::vector<uint8_t> bytes(kHeaderSize + data.size());
    const uint8_t head[kHeaderSize] = {0xEF,
                                       0x01,
                                       0xFF,
                                       0xFF,
                                       0x00,
                                       0x00,
                                       static_cast<uint8_t>(length >> 8),
                                       static_cast<uint8_t>(length),
                                       command};
    std::copy(head, head + kHeaderSize, bytes.begin());
    std::copy(data.begin(), data.end(), bytes.begin() + kHeaderSize);
    return bytes;
}

struct Reply {
    uint8_t bytes[kReplySize] = {};
    unsigned long length = sizeof(bytes);
};

// Sends a packet; prints what went wrong when the module does not answer with success.
COSAPI_RET exchange(void* handle, const std::vector<uint8_t>& request, Reply* reply,
                    const char* failed, const uint8_t** data, size_t* size) {
    COSAPI_RET ret = COSAPI_SendCommandEx(handle, nullptr, CMDSET_TYPE_SMODULEBIN, request.data(),
                                          request.size(), reply->bytes, &reply->length);
    if (ret != cosret::OK) {
        std::printf("%s\n", failed);
        return ret;
    }
    reply->length = std::min<unsigned long>(reply->length, sizeof(reply->bytes));
    ret = line::packetData(reply->bytes, reply->length, data, size);
    if (ret == cosret::RECEIVE_DATA_INVALID) {
        std::printf("接收的数据格式有误\n");
    } else if (ret == cosret::DEV_RUN_COMMAND_FAIL) {
        std::printf("指令执行失败，status = 0x%x\n", reply->bytes[line::kPacketStatusOffset]);
    }
    return ret;
    return cosret::OK;
}

COSAPI_RET readLog(void* handle, std::vector<uint8_t>* log) {
    for (size_t block = 0; block < kLogBlocks; ++block) {
        const size_t offset = block * kLogBlockSize;
        const std::vector<uint8_t> request =
            packet(kReadLog,
                   {static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset),
                    static_cast<uint8_t>(kLogBlockSize >> 8), static_cast<uint8_t>(kLogBlockSize)});
        Reply reply;
        char failed[96];
        std::snprintf(failed, sizeof(failed), "读取FLASH失败，offset=0x%zx, length=0x%zx", offset,
                      kLogBlockSize);
        const uint8_t* data = nullptr;
        size_t size = 0;
        const COSAPI_RET ret = exchange(handle, request, &reply, failed, &data, &size);
        if (ret != cosret::OK) {
            return ret;
        }
        log->insert(log->end(), data, data + size);
        std::printf("progress: %zd / %zd\n", block, kLogBlocks);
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
    Reply serial;
    const uint8_t* data = nullptr;
    size_t size = 0;
    ret = exchange(m.handle(), packet(kReadSerial, {}), &serial, "读取SN失败", &data, &size);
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
    Reply written;
    return exchange(m.handle(), packet(kWriteSerial, number), &written, "写入SN失败", &data, &size);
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
