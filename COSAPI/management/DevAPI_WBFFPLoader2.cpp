/*
 * Reads the loader's serial number and version and writes firmware to it, each step being one APDU
 * and its status word. An update runs start, blocks, end, close, and each step is sent only if the
 * one before succeeded. Blocks have a fixed size and carry their own checksum, so a short tail is
 * padded first. The public methods check the transport, because the shared exchange method
 * dereferences it unchecked. Raw commands from callers bypass the APDU handling and travel as byte
 * streams.
 */
#include "COSAPI/management/DevAPI_WBFFPLoader2.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "COSAPI/DeviceObjectsCheck.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/Sum16.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

constexpr unsigned char kCla = 0x00;
constexpr unsigned char kInsSerial = 0x30;
constexpr unsigned char kInsVersion = 0x31;
constexpr unsigned char kInsUpdate = 0x32;
constexpr unsigned char kInsClose = 0x33;
constexpr unsigned char kInsClear = 0x4F;
constexpr unsigned char kUpdateStart = 0x00;
constexpr unsigned char kUpdateBlock = 0x01;
constexpr unsigned char kUpdateEnd = 0x02;

// Serves both as the shortest reply accepted and as the number of bytes copied.
constexpr unsigned long kSerialMinimum = 9;
constexpr unsigned long kVersionSize = 4;
constexpr unsigned int kSupportedInfo = devinfo::SERIAL_NUMBER | devinfo::COS_VERSION;

using wbf_module::percentOf;
using wbf_module::reportProgress;

}  // namespace

DevAPI_WBFFPLoader2::DevAPI_WBFFPLoader2(BaseAPIEx_WBFKey* transport)
    : WBFLoaderDevAPI(transport), m_parser(new RecvParser_SKF()) {}

COSAPI_RET DevAPI_WBFFPLoader2::getSupportedDevInfo(unsigned int* mask) {
    return wbf_module::storeMask(mask, kSupportedInfo);
}

COSAPI_RET DevAPI_WBFFPLoader2::exchange(void* dev, const _cosDeviceContext* ctx,
                                         const CmdSet_UKeyEx2& command, CmdSet_UKeyEx2& reply) {
    const COSAPI_RET ret = wbf_module::exchange(*m_transport, dev, ctx, nullptr, command, reply);
    // A transport error is returned as it is; the status word is looked at only when the exchange
    // itself succeeded.
    return ret != cosret::OK ? ret : RecvParser_SKF::receiveData2COSRet(reply.m_sw);
}

COSAPI_RET DevAPI_WBFFPLoader2::getDeviceInfo(void* dev, const _cosDeviceContext* ctx,
                                              unsigned int flags, _COSAPI_DevInfo* info) {
    COSAPI_RET ret = cosret::checkObjects(m_transport, m_parser);
    if (ret != cosret::OK) {
        return ret;
    }
    if (info == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    ret = checkSupportedDevInfo(flags);
    // The serial number is read first, and a failure there skips the version. If only the version
    // read fails, the serial number already stored stays in info.
    if (ret == cosret::OK && (flags & devinfo::SERIAL_NUMBER) != 0) {
        ret = readSerialNumber(dev, ctx, info);
    }
    if (ret == cosret::OK && (flags & devinfo::COS_VERSION) != 0) {
        ret = readCOSVersion(dev, ctx, info);
    }
    return ret;
}

COSAPI_RET DevAPI_WBFFPLoader2::readSerialNumber(void* dev, const _cosDeviceContext* ctx,
                                                 _COSAPI_DevInfo* info) {
    CmdSet_UKeyEx2 command;
    CmdSet_UKeyEx2 reply;
    command.compose(kCla, kInsSerial, 0, 0, 0);
    COSAPI_RET ret = exchange(dev, ctx, command, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // Tested before info is touched, so a short reply leaves the caller's field as it was.
    if (reply.m_inDataLen < kSerialMinimum) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // Clearing the whole field makes everything after the nine copied bytes zero; reply bytes
    // beyond the ninth are dropped.
    std::memset(info->pbSerialNumber, 0, sizeof(info->pbSerialNumber));
    std::memcpy(info->pbSerialNumber, reply.m_inData.get(), kSerialMinimum);
    return cosret::OK;
}

COSAPI_RET DevAPI_WBFFPLoader2::readCOSVersion(void* dev, const _cosDeviceContext* ctx,
                                               _COSAPI_DevInfo* info) {
    CmdSet_UKeyEx2 command;
    CmdSet_UKeyEx2 reply;
    command.compose(kCla, kInsVersion, 0, 0, 0);
    COSAPI_RET ret = exchange(dev, ctx, command, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    if (reply.m_inDataLen < kVersionSize) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // Only the first four bytes are written; unlike the serial number, the field is not cleared,
    // so anything after them keeps its former value.
    std::memcpy(info->pbCOSVersion, reply.m_inData.get(), kVersionSize);
    return cosret::OK;
}

COSAPI_RET DevAPI_WBFFPLoader2::updateCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    const COSAPI_RET ret = wbf_module::loaderUpdate(*this, dev, ctx, &args);
    va_end(args);
    return ret;
}

// Reads a full kBlockSize bytes from block whatever is left of the image, so the caller must pad a
// shorter rest.
COSAPI_RET DevAPI_WBFFPLoader2::sendBlock(void* dev, const _cosDeviceContext* ctx,
                                          const unsigned char* block) {
    unsigned char data[kBlockSize + 2];
    std::memcpy(data, block, kBlockSize);
    // The sum covers the block alone and follows it high byte first: a sum of 0x1234 is appended
    // as 12 34, making 4098 data bytes in all.
    const uint16_t sum = protocol::sum16(block, kBlockSize);
    data[kBlockSize] = static_cast<unsigned char>(sum >> 8);
    data[kBlockSize + 1] = static_cast<unsigned char>(sum);
    CmdSet_UKeyEx2 command;
    CmdSet_UKeyEx2 reply;
    command.compose(kCla, kInsUpdate, kUpdateBlock, 0, data, sizeof(data));
    return exchange(dev, ctx, command, reply);
}

COSAPI_RET DevAPI_WBFFPLoader2::updateFPModuleCOS(void* dev, const _cosDeviceContext* ctx,
                                                  const unsigned char* image, unsigned long length,
                                                  COSAPI_ProgressCallback progress, void* user) {
    if (!m_parser) {
        return cosret::RECVPARSER_INVALID;
    }
    // Refused before anything reaches the loader, so no update is left half begun.
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    // A null image with length 0 passes: the start, end and close commands are then sent with no
    // block between them.
    if (image == nullptr && length != 0) {
        return cosret::ARGUMENTBAD;
    }
    CmdSet_UKeyEx2 command;
    CmdSet_UKeyEx2 reply;
    command.compose(kCla, kInsUpdate, kUpdateStart, 0, 0);
    COSAPI_RET ret = exchange(dev, ctx, command, reply);
    unsigned long offset = 0;
    // The result is part of the loop condition, so a failed start sends no block and a failed
    // block is the last one sent. The offset still advances after a failure, but every later step
    // tests ret before using it. While ret is OK, offset never exceeds length, so the subtraction
    // cannot wrap.
    for (; ret == cosret::OK && length - offset >= kBlockSize; offset += kBlockSize) {
        // Reported before the block is sent, so the figure counts only blocks already accepted.
        reportProgress(progress, user, percentOf(offset, length));
        ret = sendBlock(dev, ctx, image + offset);
    }
    // Runs only for a partial block. With a length of 10000, two blocks leave offset at 8192, and
    // the remaining 1808 bytes are followed by 2288 bytes of padding; with 8192, this step is
    // skipped.
    if (ret == cosret::OK && offset < length) {
        reportProgress(progress, user, percentOf(offset, length));
        // The last block is padded with 0xFF and summed padding included.
        std::vector<unsigned char> last(kBlockSize, 0xFF);
        std::memcpy(last.data(), image + offset, length - offset);
        ret = sendBlock(dev, ctx, last.data());
    }
    // The end command goes out only when every block was accepted; after a failure, neither end
    // nor close is sent.
    if (ret == cosret::OK) {
        command.compose(kCla, kInsUpdate, kUpdateEnd, 0, 0);
        ret = exchange(dev, ctx, command, reply);
    }
    if (ret == cosret::OK) {
        command.compose(kCla, kInsClose, 0, 0, 0);
        ret = exchange(dev, ctx, command, reply);
    }
    // Callers see 100 only once the close command has succeeded too; on an error the last figure
    // reported stands.
    if (ret == cosret::OK) {
        reportProgress(progress, user, 100);
    }
    return ret;
}

COSAPI_RET DevAPI_WBFFPLoader2::clearCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    return clearLoaderCOS(dev, ctx);
}

COSAPI_RET DevAPI_WBFFPLoader2::clearLoaderCOS(void* dev, const _cosDeviceContext* ctx) {
    // Needed here because clearCOS forwards straight to this method and exchange does not test the
    // transport.
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    CmdSet_UKeyEx2 command;
    CmdSet_UKeyEx2 reply;
    command.compose(kCla, kInsClear, 0, 0);
    return exchange(dev, ctx, command, reply);
}

COSAPI_RET DevAPI_WBFFPLoader2::sendCommandEx(void* dev, const _cosDeviceContext* ctx,
                                              unsigned int type, ...) {
    // Every command-set type travels as a byte stream.
    va_list list;
    // The type serves only as the last named parameter that va_start requires; its value is never
    // examined, so no type is refused here.
    va_start(list, type);
    const wbf_module::PassArgs args(list);
    va_end(list);
    return wbf_module::passThrough<CmdSet_BinStream>(m_transport, dev, ctx, args);
}
