/*
 * Drives the VRKO disk and the fingerprint module inside it. The variadic entry points unpack
 * their arguments and pass them to typed methods, so callers must give exactly the types read
 * here. A module update walks the image record by record, sends each as a raw command under the
 * channel key and stops at the first error. Connecting, and sending the module to its loader, each
 * end with a pause that is spent only on success.
 */
#include "COSAPI/disk/DevAPI_FPDiskVRKO.h"

#include <algorithm>
#include <cstdarg>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/DiskChannelKeys.h"

namespace {

constexpr unsigned int kMask = 0x98018;
constexpr uint32_t kSettleMs = 512;
constexpr uint32_t kModuleLoaderSettleMs = 256;
constexpr unsigned char kModuleToLoaderCommand = 0x7A;
constexpr int kFirstForm = 1;
// A firmware record: an 8-byte header whose bytes 6 and 7 give the body's length.
constexpr unsigned long kRecordHeader = 8;
constexpr size_t kRecordLengthAt = 6;
// Command and status bytes of the disk's answer frame.
constexpr size_t kAnswerCommandAt = 3;
constexpr size_t kAnswerStatusAt = 5;
constexpr unsigned long kDone = 100;

}  // namespace

COSAPI_RET DevAPI_FPDiskVRKO::getSupportedDevInfo(unsigned int* mask) {
    return storeDiskMask(mask, kMask);
}

COSAPI_RET DevAPI_FPDiskVRKO::initdevice(void* dev, const _cosDeviceContext* ctx,
                                         const unsigned char*, unsigned long) {
    // Unlike the other fingerprint disks' initdevice, this one ignores the name and does not call
    // initCommunicateMutex. The handshake must succeed before the channel is opened.
    COSAPI_RET ret = handshake(dev, ctx);
    if (ret == cosret::OK) {
        ret = connectThirdParty(dev, ctx);
    }
    if (ret == cosret::OK) {
        CommUtil_Sleep(kSettleMs);
    }
    return ret;
}

COSAPI_RET DevAPI_FPDiskVRKO::formatDevice(void* dev, const _cosDeviceContext* ctx, unsigned char,
                                           const unsigned char*, unsigned long) {
    return formatDisk(dev, ctx);
}

COSAPI_RET DevAPI_FPDiskVRKO::writeSN(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    // Read in the order serial, length. The length must be passed as unsigned long; a plain int
    // literal would be undefined behaviour where the two sizes differ.
    const auto* serial = va_arg(args, const unsigned char*);
    const auto length = va_arg(args, unsigned long);
    va_end(args);
    return writeSerialSector(dev, ctx, serial, length);
}

COSAPI_RET DevAPI_FPDiskVRKO::toLoader(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    // The two values are read and dropped because a va_list can reach the selector only by
    // stepping over them with their right types.
    va_arg(args, unsigned long);
    va_arg(args, unsigned long);
    const int form = va_arg(args, int);
    va_end(args);
    return form == kFirstForm ? fpModuleToLoader(dev, ctx) : cosret::ARGUMENTBAD;
}

COSAPI_RET DevAPI_FPDiskVRKO::updateCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    const auto* image = va_arg(args, const unsigned char*);
    const auto length = va_arg(args, unsigned long);
    const auto callback = va_arg(args, COSAPI_ProgressCallback);
    void* userData = va_arg(args, void*);
    const int form = va_arg(args, int);
    va_end(args);
    // The selector is checked after all arguments are unpacked but before any record is sent or
    // the callback runs.
    if (form != kFirstForm) {
        return cosret::ARGUMENTBAD;
    }
    return updateFPModuleCOS(dev, ctx, image, length, callback, userData);
}

COSAPI_RET DevAPI_FPDiskVRKO::fpModuleToLoader(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    CmdControlParam control;
    CmdSet_Merrow reply;
    ret =
        m_link.command(dev, ctx, channel(), &control, kModuleToLoaderCommand,
                       disk_family::kModuleToLoaderData, disk_family::kModuleToLoaderLength, reply);
    // Gives the module 256 ms after an accepted command; on failure the caller gets the error
    // without the wait.
    if (ret == cosret::OK) {
        CommUtil_Sleep(kModuleLoaderSettleMs);
    }
    return ret;
}

COSAPI_RET DevAPI_FPDiskVRKO::sendModuleRecord(void* dev, const _cosDeviceContext* ctx,
                                               const unsigned char* record, unsigned long size) {
    CmdSet_BinStream request;
    CmdSet_BinStream reply;
    COSAPI_RET ret = request.compose(record, size);
    // Both command sets must be prepared before the exchange; if either step fails, sendCommand is
    // skipped and that error is returned.
    if (ret == cosret::OK) {
        ret = reply.resetInData();
    }
    CmdControlParam control;
    ProtocalParam_Vexo param;
    if (ret == cosret::OK) {
        ret = m_link.m_transport->sendCommand(dev, ctx, channel(), &control, &param, &request,
                                              &reply);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // The status sits at index 5, so the answer needs at least 6 bytes. A delivered record can
    // still fail here, because the disk's own status is turned into the return code.
    return reply.m_inDataLen > kAnswerStatusAt
               ? RecvParser_Merrow::receiveData2COSRet(reply.m_inData[kAnswerCommandAt],
                                                       reply.m_inData[kAnswerStatusAt])
               : cosret::RECEIVE_DATA_INVALID;
}

// A record whose header or body would run past the image is refused before anything of
// it is read or sent.
COSAPI_RET DevAPI_FPDiskVRKO::updateFPModuleCOS(void* dev, const _cosDeviceContext* ctx,
                                                const unsigned char* image, unsigned long length,
                                                COSAPI_ProgressCallback callback, void* userData) {
    // Bad image arguments give the same code as a missing transport, BASEAPI_INVALID, not
    // ARGUMENTBAD.
    if (image == nullptr || length == 0 || m_link.m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    unsigned long offset = 0;
    // Each pass moves on by at least the 8 header bytes, so the loop ends even when records have
    // empty bodies.
    while (offset < length) {
        if (callback != nullptr) {
            // Reports the part already sent, before the next record goes out: offset 100 of 300
            // gives 33. Floating point keeps offset * 100 from overflowing.
            const double done = static_cast<double>(offset) / static_cast<double>(length) * 100.0;
            callback(userData, std::min(kDone, static_cast<unsigned long>(done)));
        }
        // Records before this one have already been sent, so a malformed image is found only when
        // its bad record is reached.
        if (length - offset < kRecordHeader) {
            return cosret::IN_DATA_INVALID;
        }
        // High byte first: header bytes 01 08 mean a body of 264 bytes and a record of 272.
        const unsigned long body =
            (static_cast<unsigned long>(image[offset + kRecordLengthAt]) << 8) |
            image[offset + kRecordLengthAt + 1];
        // The check above guarantees at least 8 bytes left, so the subtraction cannot wrap. A body
        // that ends exactly at the end of the image is accepted.
        if (body > length - offset - kRecordHeader) {
            return cosret::IN_DATA_INVALID;
        }
        const COSAPI_RET ret = sendModuleRecord(dev, ctx, image + offset, kRecordHeader + body);
        if (ret != cosret::OK) {
            return ret;
        }
        offset += kRecordHeader + body;
    }
    // The loop reports only before a record, so completion needs its own call; after an error it
    // is not made.
    if (callback != nullptr) {
        callback(userData, kDone);
    }
    return cosret::OK;
}
