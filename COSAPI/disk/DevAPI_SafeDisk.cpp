/*
 * Connects to the secure disks, writes their serial number and passes raw commands through.
 * Connecting means initCommunicateMutex followed by authentication with a fixed key number, and
 * either failure ends it. Raw commands take their own path through sendCommandEx, which builds the
 * request, sends it and copies the answer into the caller's buffer.
 */
#include "COSAPI/disk/DevAPI_SafeDisk.h"

#include <cstdarg>

#include "COSAPI/protocol/CmdSet_UKeyBin.h"
#include "COSAPI/protocol/ProtocolBytes.h"

namespace {

constexpr unsigned long kConnectionKey = 1;
constexpr unsigned int kRawCommandType = 3;

}  // namespace

COSAPI_RET DevAPI_SafeDisk::getSupportedDevInfo(unsigned int* mask) {
    return storeDiskMask(mask, devinfo::SERIAL_NUMBER);
}

COSAPI_RET DevAPI_SafeDisk::initdevice(void* dev, const _cosDeviceContext* ctx,
                                       const unsigned char* name, unsigned long nameLength) {
    if (m_link.m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    const COSAPI_RET ret = m_link.m_transport->initCommunicateMutex(name, nameLength);
    return ret != cosret::OK ? ret : authenticate(dev, ctx, kConnectionKey);
}

COSAPI_RET DevAPI_SafeDisk::writeSN(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    const auto* serial = va_arg(args, const unsigned char*);
    const auto length = va_arg(args, unsigned long);
    va_end(args);
    return writeSerialSector(dev, ctx, serial, length);
}

COSAPI_RET DevAPI_SafeDisk::sendCommandEx(void* dev, const _cosDeviceContext* ctx,
                                          unsigned int type, ...) {
    va_list args;
    va_start(args, type);
    const auto* data = va_arg(args, const unsigned char*);
    const auto length = va_arg(args, unsigned long);
    auto* out = va_arg(args, unsigned char*);
    auto* outLength = va_arg(args, unsigned long*);
    va_end(args);
    // Runs before the type check, so a null command gives BASEAPI_INVALID even for an unsupported
    // type. `out` is not tested here; it goes to copyOut as it came.
    if (data == nullptr || outLength == nullptr || m_link.m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    if (type != kRawCommandType) {
        return cosret::NOT_SUPPORTED;
    }
    CmdSet_UKeyBin request;
    CmdSet_UKeyBin reply;
    COSAPI_RET ret = request.compose(data, length);
    if (ret == cosret::OK) {
        ret = reply.resetInData();
    }
    CmdControlParam control;
    ProtocalParam_SafeDisk param;
    if (ret == cosret::OK) {
        // The null crypt parameter means the raw bytes are sent without the channel key that
        // channel() supplies for this class.
        ret =
            m_link.m_transport->sendCommand(dev, ctx, nullptr, &control, &param, &request, &reply);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // Only the m_inDataLen bytes received are copied, and outLength carries the size to and from
    // the caller through copyOut.
    const protocol::Bytes answer(reply.m_inData.get(), reply.m_inData.get() + reply.m_inDataLen);
    return protocol::copyOut(answer, out, outLength);
}
