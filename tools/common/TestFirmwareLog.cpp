/*
 * Sends raw packets to a module to clear its firmware log or read it out. clear opens a module for
 * itself and needs two exchanges in order, first reading the serial number and then writing the
 * same bytes back. readLog works on a handle the caller has already opened and requests one block
 * after another. Both go through exchange, which joins the sending of a packet to the unpacking of
 * its reply and hands the first failing status upwards.
 */
#include "tools/common/TestFirmwareLog.h"

#include <cstdio>

#include "tools/common/TestFPModuleReplies.h"

namespace trftools::fwlog {

namespace {

using line::RawReply;

// Sends a packet; prints what went wrong when the module does not answer with success.
COSAPI_RET exchange(void* handle, const std::vector<uint8_t>& request, RawReply* reply,
                    const char* failed, const uint8_t** data, size_t* size) {
    // The caller owns the reply, so it is still alive when the caller reads through *data
    // afterwards.
    const COSAPI_RET ret = line::sendPacket(handle, request, reply);
    if (ret != cosret::OK) {
        std::printf("%s\n", failed);
        return ret;
    }
    // A status from unpacking the reply goes back to the caller without the text in `failed` being
    // printed.
    return line::replyData(*reply, data, size);
}

}  // namespace

COSAPI_RET openModule(key::KeyModule* module, const _COSAPI_COSTYPE* types, size_t count) {
    const COSAPI_RET ret = module->openFirstOf(types, count);
    if (ret != cosret::OK) {
        std::puts("打开设备失败, 请确认设备连接正常");
    }
    return ret;
}

COSAPI_RET clear(const _COSAPI_COSTYPE* types, size_t count) {
    key::KeyModule module;
    COSAPI_RET ret = openModule(&module, types, count);
    if (ret != cosret::OK) {
        return ret;
    }
    RawReply serial;
    const uint8_t* data = nullptr;
    size_t size = 0;
    ret = exchange(module.handle(), line::packet(line::kReadSerialCommand, {}), &serial,
                   "读取SN失败", &data, &size);
    if (ret != cosret::OK) {
        return ret;
    }
    // Sized before the call because serialInReply is given only a bare pointer to write to. The
    // same vector then becomes the payload of the write packet.
    std::vector<uint8_t> number(line::kSerialSize);
    ret = line::serialInReply(serial.bytes, serial.length, number.data());
    if (ret != cosret::OK) {
        std::puts("接收的数据格式有误");
        return ret;
    }
    RawReply written;
    return exchange(module.handle(), line::packet(line::kWriteSerialCommand, number), &written,
                    "写入SN失败", &data, &size);
}

COSAPI_RET readLog(void* handle, std::vector<uint8_t>* log) {
    // Blocks are requested in ascending order and each is appended, so the log's bytes stay in
    // block order. The byte offset serves only the error text: block 2 is reported as twice
    // kLogBlockSize.
    for (size_t block = 0; block < line::kLogBlocks; ++block) {
        char failed[96];
        std::snprintf(failed, sizeof(failed), "读取FLASH失败，offset=0x%zx, length=0x%zx",
                      block * line::kLogBlockSize, line::kLogBlockSize);
        RawReply reply;
        const uint8_t* data = nullptr;
        size_t size = 0;
        const COSAPI_RET ret =
            exchange(handle, line::logBlockRequest(block), &reply, failed, &data, &size);
        if (ret != cosret::OK) {
            return ret;
        }
        // Appended only after a successful exchange. If block 3 fails, the caller's vector still
        // holds blocks 0 to 2 and can be saved.
        log->insert(log->end(), data, data + size);
        std::printf("progress: %zd / %zd\n", block, line::kLogBlocks);
    }
    return cosret::OK;
}

}  // namespace trftools::fwlog
