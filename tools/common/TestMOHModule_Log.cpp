#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "tools/common/TestFPModuleReplies.h"
#include "tools/common/TestMOHModule.h"
#include "tools/common/TestMOHModuleSupport.h"
#include "tools/common/TestUtil.h"

// The module's firmware log, read out in blocks or cleared, through raw module packets.
namespace trftools {

namespace {

constexpr unsigned long kReplyRoom = 1536;
constexpr uint8_t kCmdReadSerial = 0xA1;
constexpr uint8_t kCmdWriteSerial = 0xA2;
constexpr uint8_t kCmdReadLog = 0xA4;
constexpr size_t kLogBlocks = 64;
constexpr size_t kLogBlockSize = 1024;

// EF 01 FF FF 00 00, the big-endian length of command and parameters, the command.
std::vector<uint8_t> packet(uint8_t command, const std::vector<uint8_t>& parameters) {
    constexpr uint8_t kHead[] = {0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00};
    const size_t length = parameters.size() + 1;
    std::vector<uint8_t> bytes(std::begin(kHead), std::end(kHead));
    bytes.push_back(static_cast<uint8_t>(length >> 8));
    bytes.push_back(static_cast<uint8_t>(length));
    bytes.push_back(command);
    for (uint8_t parameter : parameters) {
        bytes.push_back(parameter);
    }
    return bytes;
}

struct Reply {
    uint8_t bytes[kReplyRoom];
    unsigned long length = sizeof(bytes);
};

COSAPI_RET exchange(void* handle, const std::vector<uint8_t>& command, Reply* reply) {
    reply->length = sizeof(reply->bytes);
    const COSAPI_RET ret =
        COSAPI_SendCommandEx(handle, nullptr, CMDSET_TYPE_SMODULEBIN, command.data(),
                             command.size(), reply->bytes, &reply->length);
    reply->length = std::min<unsigned long>(reply->length, sizeof(reply->bytes));
    return ret;
}

// The reply's status and the data it holds; false, with the reason printed, when it
// cannot be used.
bool usable(const Reply& reply, const uint8_t** data, size_t* size) {
    const COSAPI_RET ret = line::packetData(reply.bytes, reply.length, data, size);
    if (ret == cosret::RECEIVE_DATA_INVALID) {
        std::puts("接收的数据格式有误");
    } else if (ret == cosret::DEV_RUN_COMMAND_FAIL) {
        std::printf("指令执行失败，status = 0x%x\n", reply.bytes[line::kPacketStatusOffset]);
    }
    return ret == cosret::OK;
}

COSAPI_RET openModule(moh::Connection* module, const _COSAPI_COSTYPE* types, uint64_t count) {
    const COSAPI_RET ret = module->open(types, count);
    if (ret != cosret::OK) {
        std::puts("打开设备失败, 请确认设备连接正常");
    }
    return ret;
}

// Appends the blocks of the log until the last one or the first failure.
COSAPI_RET readLog(void* handle, std::vector<uint8_t>* log) {
    for (size_t block = 0; block < kLogBlocks; ++block) {
        const size_t offset = block * kLogBlockSize;
        Reply reply;
        const COSAPI_RET ret = exchange(
            handle,
            packet(kCmdReadLog,
                   {static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset),
                    static_cast<uint8_t>(kLogBlockSize >> 8), static_cast<uint8_t>(kLogBlockSize)}),
            &reply);
        if (ret != cosret::OK) {
            std::printf("读取FLASH失败，offset=0x%x, length=0x%x\n", static_cast<unsigned>(offset),
                        static_cast<unsigned>(kLogBlockSize));
            return ret;
        }
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (reply.length < line::kPacketHeaderSize) {
            std::puts("接收的数据格式有误");
            continue;
        }
        if (!usable(reply, &data, &size)) {
            return ret;
        }
        log->insert(log->end(), data, data + size);
        std::printf("progress: %zd / %zd\n", block, kLogBlocks);
    }
    return cosret::OK;
}

}  // namespace

// The serial number goes back exactly as the module gave it; a reply too short to hold
// it is refused rather than padded.
COSAPI_RET test_moh_clear_firmware_log(const _COSAPI_COSTYPE* types, uint64_t count) {
    moh::Connection module;
    COSAPI_RET ret = openModule(&module, types, count);
    if (ret != cosret::OK) {
        return ret;
    }
    Reply serial;
    ret = exchange(module.handle(), packet(kCmdReadSerial, {}), &serial);
    if (ret != cosret::OK) {
        std::puts("读取SN失败");
        return ret;
    }
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!usable(serial, &data, &size)) {
        return ret;
    }
    std::vector<uint8_t> number(line::kSerialSize);
    if (line::serialInReply(serial.bytes, serial.length, number.data()) != cosret::OK) {
        std::puts("接收的数据格式有误");
        return ret;
    }
    Reply written;
    ret = exchange(module.handle(), packet(kCmdWriteSerial, number), &written);
    if (ret != cosret::OK) {
        std::puts("写入SN失败");
    }
    return ret;
}

// The file holds exactly the bytes the module sent and is written whole at the end,
// also when the reading stopped early.
COSAPI_RET test_moh_export_firmware_log(const _COSAPI_COSTYPE* types, uint64_t count) {
    moh::Connection module;
    COSAPI_RET ret = openModule(&module, types, count);
    if (ret != cosret::OK) {
        return ret;
    }
    char path[kPathSize];
    ret = test_util_expand_path_to_absolute("firmware_log.txt", path, sizeof(path));
    if (ret != cosret::OK) {
        std::puts("打开文件失败");
        return ret;
    }
    std::vector<uint8_t> log;
    ret = readLog(module.handle(), &log);
    const COSAPI_RET written = writeFile(path, log.data(), log.size());
    if (written != cosret::OK) {
        std::puts("打开文件失败");
    }
    return ret != cosret::OK ? ret : written;
}

}  // namespace trftools
