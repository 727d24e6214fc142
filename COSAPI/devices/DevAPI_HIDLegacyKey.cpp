/*
 * Reads the serial number of the legacy keys and hands it out as text, and passes raw commands
 * through; both use the report parameters of ProtocalParam_HIDLegacyKey. A request without the
 * serial-number flag ends after infoCheck, with nothing sent.
 */
#include "COSAPI/devices/DevAPI_HIDLegacyKey.h"

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/protocol/CmdSet_UKey.h"

DevAPI_HIDLegacyKey::DevAPI_HIDLegacyKey(BaseAPIEx_HIDKey* transport)
    : HIDKeyDevAPI(transport, true, devinfo::SERIAL_NUMBER) {}

COSAPI_RET DevAPI_HIDLegacyKey::getDeviceInfo(void* dev, const _cosDeviceContext* ctx,
                                              unsigned int flags, _COSAPI_DevInfo* info) {
    COSAPI_RET ret = infoCheck(flags, info);
    if (ret != cosret::OK || (flags & devinfo::SERIAL_NUMBER) == 0) {
        return ret;
    }
    KeyReply reply;
    // These keys have always answered a short serial reply with UNKOWN.
    ret = readSerial<CmdSet_UKey, ProtocalParam_HIDLegacyKey>(dev, ctx, cosret::UNKOWN, &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // Gives the conversion the size of the whole field: 8 serial bytes need 17, two characters
    // each and the closing zero, so bytes 01 AB begin the text as "01AB".
    size_t room = sizeof(info->pbSerialNumber);
    return COSCommon_CommUtilRetConvert(
        CommUtil_Hex2String(reply.data.data() + kSerialAt, kSerialSize,
                            reinterpret_cast<char*>(info->pbSerialNumber), &room, 1));
}

COSAPI_RET DevAPI_HIDLegacyKey::sendCommand(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list list;
    va_start(list, ctx);
    const COSAPI_RET ret = rawCommand<ProtocalParam_HIDLegacyKey>(dev, ctx, list);
    va_end(list);
    return ret;
}
