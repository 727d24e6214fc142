/*
 * Turns each request into one short exchange built on the templates of the base class: checks come
 * first, then the command, then the copy into the caller's memory. The serial number is read
 * through CmdSet_UKeyEx, while the challenge and the serial-number write use CmdSet_UKey.
 */
#include "COSAPI/devices/DevAPI_HIDKey.h"

#include <cstring>

#include "COSAPI/protocol/CmdSet_UKey.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"

namespace {

constexpr unsigned long kLongestShortData = 255;

}  // namespace

DevAPI_HIDKey::DevAPI_HIDKey(BaseAPIEx_HIDKey* transport)
    : HIDKeyDevAPI(transport, true, devinfo::SERIAL_NUMBER) {}

COSAPI_RET DevAPI_HIDKey::getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                                        _COSAPI_DevInfo* info) {
    COSAPI_RET ret = infoCheck(flags, info);
    if (ret != cosret::OK || (flags & devinfo::SERIAL_NUMBER) == 0) {
        return ret;
    }
    KeyReply reply;
    ret = readSerial<CmdSet_UKeyEx, ProtocalParam_HIDKey>(dev, ctx, cosret::RECEIVE_DATA_INVALID,
                                                          &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // Cleared only after a successful read, so a failure leaves the caller's field untouched; the
    // bytes behind the 8 copied ones become zero.
    std::memset(info->pbSerialNumber, 0, sizeof(info->pbSerialNumber));
    std::memcpy(info->pbSerialNumber, reply.data.data() + kSerialAt, kSerialSize);
    return cosret::OK;
}

COSAPI_RET DevAPI_HIDKey::getChallenge(void* dev, const _cosDeviceContext* ctx, unsigned char* out,
                                       unsigned long* length) {
    COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    if (out == nullptr || length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    KeyReply reply;
    // The room in the caller's buffer is judged by copyOut after the exchange, so a buffer that is
    // too small still costs a challenge.
    ret = plainApdu<CmdSet_UKey, ProtocalParam_HIDKey>(
        dev, ctx, KeyApdu::expect(0x00, 0xFA, 0x00, true), &reply);
    return ret != cosret::OK ? ret : protocol::copyOut(reply.data, out, length);
}

COSAPI_RET DevAPI_HIDKey::writeSN(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list list;
    va_start(list, ctx);
    // The types must match what the caller passed: the length has to be an unsigned long, as a
    // plain int here would be undefined behaviour.
    const auto* data = va_arg(list, const unsigned char*);
    const auto length = va_arg(list, unsigned long);
    va_end(list);
    // Picks the overload with fixed parameters, because an exact match ranks above the ellipsis;
    // the call does not recurse.
    return writeSN(dev, ctx, data, length);
}

COSAPI_RET DevAPI_HIDKey::writeSN(void* dev, const _cosDeviceContext* ctx,
                                  const unsigned char* data, unsigned long length) {
    const COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    if (data == nullptr || length > kLongestShortData) {
        return cosret::ARGUMENTBAD;
    }
    return plainApdu<CmdSet_UKey, ProtocalParam_HIDKey>(
        dev, ctx, KeyApdu::carry(0x80, 0x38, 0x00, data, length), nullptr);
}

COSAPI_RET DevAPI_HIDKey::sendCommand(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list list;
    va_start(list, ctx);
    // rawCommand reads from the list itself, so va_end has to wait until it returns, and the
    // result is kept in between.
    const COSAPI_RET ret = rawCommand<ProtocalParam_HIDKey>(dev, ctx, list);
    va_end(list);
    return ret;
}
