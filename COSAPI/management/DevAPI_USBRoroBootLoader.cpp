/*
 * Downloads a firmware image as a fixed sequence of raw frames: opening, preparation, data frames
 * in address order, closing. Each frame goes through one exchange method that accepts it only on a
 * reply starting with two zero bytes, and a failure before the closing frame ends the download at
 * once. Raw sends from callers bypass this sequence and are framed by their type.
 */
#include "COSAPI/management/DevAPI_USBRoroBootLoader.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_PureBinStream.h"
#include "COSAPI/protocol/CmdSet_SModuleBin.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

constexpr unsigned char kOpening[] = {0x10};
// Sent unchanged for every download; neither the image's length nor its content enters it.
constexpr unsigned char kPreparation[] = {0x22, 0x00, 0x00, 0x00, 0x80, 0x00,
                                          0x00, 0x10, 0x00, 0x00, 0x00, 0x00};
constexpr unsigned char kClosing[] = {0x12, 0x01};
constexpr unsigned char kDataCommand = 0x21;
constexpr unsigned char kDataFlag = 0x01;

constexpr unsigned int kTypeModulePacket = 1;
constexpr unsigned int kTypeByteStream = 2;

// Writes the lowest byte first and drops whatever does not fit in width bytes: 0x80001000 with
// width 4 becomes 00 10 00 80.
void putLittle(unsigned char* out, unsigned long value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

}  // namespace

COSAPI_RET DevAPI_USBRoroBootLoader::getDeviceInfo(void*, const _cosDeviceContext*,
                                                   unsigned int flags, _COSAPI_DevInfo* info) {
    // No command follows, yet a missing transport is still reported, ahead of a null info. The
    // info record is never written.
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    if (info == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return flags == 0 ? cosret::OK : cosret::NOT_SUPPORTED;
}

COSAPI_RET DevAPI_USBRoroBootLoader::downloadCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    const wbf_module::FirmwareArgs firmware(&args);
    va_end(args);
    return downloadFPModuleCOS(dev, ctx, firmware.image, firmware.length, firmware.progress,
                               firmware.user);
}

// Dereferences m_transport without a check, so callers must have ruled out null, as
// downloadFPModuleCOS does before its first frame.
COSAPI_RET DevAPI_USBRoroBootLoader::exchange(void* dev, const _cosDeviceContext* ctx,
                                              const unsigned char* frame, unsigned long length) {
    CmdSet_PureBinStream command;
    CmdSet_PureBinStream reply;
    COSAPI_RET ret = command.compose(frame, length);
    if (ret == cosret::OK) {
        ret = wbf_module::exchange(*m_transport, dev, ctx, nullptr, command, reply);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    const unsigned char* answer = reply.m_inData.get();
    // A missing or one-byte reply counts as a failure, and the length is tested before the bytes
    // are read. Bytes after the second are ignored.
    const bool good =
        answer != nullptr && reply.m_inDataLen >= 2 && answer[0] == 0 && answer[1] == 0;
    return good ? cosret::OK : cosret::DEV_RUN_COMMAND_FAIL;
}

COSAPI_RET DevAPI_USBRoroBootLoader::sendData(void* dev, const _cosDeviceContext* ctx,
                                              const unsigned char* image, unsigned long offset,
                                              unsigned long count, unsigned char* frame) {
    // Layout: command at 0, target address at 1 to 4, flag at 5, byte count at 6 and 7, two zero
    // bytes, image data from 10. For the second full block, offset 4096 gives address 0x80001000,
    // and the count 4096 is stored as 00 10. The frame buffer must hold kDataHeaderSize + count
    // bytes.
    frame[0] = kDataCommand;
    putLittle(frame + 1, kImageBase + offset, 4);
    frame[5] = kDataFlag;
    putLittle(frame + 6, count, 2);
    putLittle(frame + 8, 0, 2);
    // An empty image may come with a null pointer, so nothing is added to it or copied when count
    // is 0.
    if (count != 0) {
        std::memcpy(frame + kDataHeaderSize, image + offset, count);
    }
    return exchange(dev, ctx, frame, kDataHeaderSize + count);
}

COSAPI_RET DevAPI_USBRoroBootLoader::downloadFPModuleCOS(void* dev, const _cosDeviceContext* ctx,
                                                         const unsigned char* image,
                                                         unsigned long length,
                                                         COSAPI_ProgressCallback progress,
                                                         void* user) {
    // Refused before anything reaches the boot loader, so no download is left half begun.
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    if (image == nullptr && length != 0) {
        return cosret::ARGUMENTBAD;
    }
    wbf_module::reportProgress(progress, user, 0);
    COSAPI_RET ret = exchange(dev, ctx, kOpening, sizeof(kOpening));
    if (ret == cosret::OK) {
        ret = exchange(dev, ctx, kPreparation, sizeof(kPreparation));
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // One buffer of the largest frame size serves all data frames; each call overwrites the header
    // and sends only the part it filled.
    std::vector<unsigned char> frame(kDataHeaderSize + kBlockSize);
    unsigned long offset = 0;
    // The subtraction cannot wrap: offset grows only after a full block was found to remain, so it
    // never passes length.
    for (; length - offset >= kBlockSize; offset += kBlockSize) {
        ret = sendData(dev, ctx, image, offset, kBlockSize, frame.data());
        if (ret != cosret::OK) {
            return ret;
        }
        // The offset has not moved yet, so the block just acknowledged is added by hand.
        wbf_module::reportProgress(progress, user,
                                   wbf_module::percentOf(offset + kBlockSize, length));
    }
    // This frame is sent even when nothing remains. A length of 10000 gives two full blocks and
    // then 1808 bytes; 8192 gives two full blocks and then a frame with count 0; an empty image
    // gives that empty frame alone.
    ret = sendData(dev, ctx, image, offset, length - offset, frame.data());
    if (ret != cosret::OK) {
        return ret;
    }
    // The boot loader may restart before it answers the closing frame.
    exchange(dev, ctx, kClosing, sizeof(kClosing));
    wbf_module::reportProgress(progress, user, 100);
    return cosret::OK;
}

COSAPI_RET DevAPI_USBRoroBootLoader::sendCommandEx(void* dev, const _cosDeviceContext* ctx,
                                                   unsigned int type, ...) {
    // Other types are refused before the variadic list is opened, so their arguments are never
    // read.
    if (type != kTypeModulePacket && type != kTypeByteStream) {
        return cosret::NOT_SUPPORTED;
    }
    va_list list;
    va_start(list, type);
    const wbf_module::PassArgs args(list);
    va_end(list);
    return type == kTypeModulePacket
               ? wbf_module::passThrough<CmdSet_SModuleBin>(m_transport, dev, ctx, args)
               : wbf_module::passThrough<CmdSet_BinStream>(m_transport, dev, ctx, args);
}
