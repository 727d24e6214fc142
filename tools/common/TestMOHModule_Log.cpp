#include <cstdio>
#include <vector>

#include "tools/common/TestFPModuleReplies.h"
#include "tools/common/TestMOHModule.h"
#include "tools/common/TestMOHModuleSupport.h"
#include "tools/common/TestUtil.h"

// The module's firmware log, read out in blocks or cleared, through raw module packets.
namespace trftools {

namespace {

using line::RawReply;

COSAPI_RET openModule(moh::Connection* module, const _COSAPI_COSTYPE* types, uint64_t count) {
    const COSAPI_RET ret = module->openFirstOf(types, count);
    if (ret != cosret::OK) {
        std::puts("打开设备失败, 请确认设备连接正常");
    }
    return ret;
}

// Appends the blocks of the log until the last one or the first failure.
COSAPI_RET readLog(void* handle, std::vector<uint8_t>* log) {
    for (size_t block = 0; block < line::kLogBlocks; ++block) {
        const size_t offset = block * line::kLogBlockSize;
        RawReply reply;
        const COSAPI_RET ret = line::sendPacket(handle, line::logBlockRequest(block), &reply);
        if (ret != cosret::OK) {
            std::printf("读取FLASH失败，offset=0x%x, length=0x%x\n", static_cast<unsigned>(offset),
                        static_cast<unsigned>(line::kLogBlockSize));
            return ret;
        }
        const uint8_t* data = nullptr;
        size_t size = 0;
        const COSAPI_RET usable = line::replyData(reply, &data, &size);
        if (usable != cosret::OK) {
            return usable;
        }
        log->insert(log->end(), data, data + size);
        std::printf("progress: %zd / %zd\n", block, line::kLogBlocks);
    }
    return cosret::OK;
}

}  // namespace

// The serial number goes back exactly as the module gave it; a reply too short to hold
// it is refused rather than padded. A refusal by the module is the procedure's status.
COSAPI_RET test_moh_clear_firmware_log(const _COSAPI_COSTYPE* types, uint64_t count) {
    moh::Connection module;
    COSAPI_RET ret = openModule(&module, types, count);
    if (ret != cosret::OK) {
        return ret;
    }
    RawReply serial;
    ret = line::sendPacket(module.handle(), line::packet(line::kReadSerialCommand, {}), &serial);
    if (ret != cosret::OK) {
        std::puts("读取SN失败");
        return ret;
    }
    const uint8_t* data = nullptr;
    size_t size = 0;
    ret = line::replyData(serial, &data, &size);
    if (ret != cosret::OK) {
        return ret;
    }
    std::vector<uint8_t> number(line::kSerialSize);
    ret = line::serialInReply(serial.bytes, serial.length, number.data());
    if (ret != cosret::OK) {
        std::puts("接收的数据格式有误");
        return ret;
    }
    RawReply written;
    ret = line::sendPacket(module.handle(), line::packet(line::kWriteSerialCommand, number),
                           &written);
    if (ret != cosret::OK) {
        std::puts("写入SN失败");
        return ret;
    }
    return line::replyData(written, &data, &size);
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
