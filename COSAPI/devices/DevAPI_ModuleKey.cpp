/*
 * Fills the requested device-info fields, each from its own command. getDeviceInfo runs the
 * readers one after another, and each gets its reply through read and checks the size before it
 * touches the caller's record. The size rules differ from field to field, because a version of
 * fixed size, a padded number and a text end differently.
 */
#include "COSAPI/devices/DevAPI_ModuleKey.h"

#include <algorithm>
#include <cstring>

#include "COSAPI/protocol/CmdSet_UKeyEx.h"

DevAPI_ModuleKey::DevAPI_ModuleKey(BaseAPIEx_HIDKey* transport)
    : HIDKeyDevAPI(transport, true,
                   devinfo::SERIAL_NUMBER | devinfo::COS_VERSION | devinfo::FIRMWARE_VERSION) {}

COSAPI_RET DevAPI_ModuleKey::getDeviceInfo(void* dev, const _cosDeviceContext* ctx,
                                           unsigned int flags, _COSAPI_DevInfo* info) {
    COSAPI_RET ret = infoCheck(flags, info);
    if (ret == cosret::OK && (flags & devinfo::COS_VERSION) != 0) {
        ret = readCOSVersion(dev, ctx, info);
    }
    if (ret == cosret::OK && (flags & devinfo::SERIAL_NUMBER) != 0) {
        ret = readSerialNumber(dev, ctx, info);
    }
    if (ret == cosret::OK && (flags & devinfo::FIRMWARE_VERSION) != 0) {
        ret = readVersionText(dev, ctx, info);
    }
    return ret;
}

COSAPI_RET DevAPI_ModuleKey::read(void* dev, const _cosDeviceContext* ctx, unsigned char cla,
                                  unsigned char ins, KeyReply* reply) {
    return plainApdu<CmdSet_UKeyEx, ProtocalParam_HIDKey>(
        dev, ctx, KeyApdu::expect(cla, ins, 0x00, true), reply);
}

COSAPI_RET DevAPI_ModuleKey::readCOSVersion(void* dev, const _cosDeviceContext* ctx,
                                            _COSAPI_DevInfo* info) {
    KeyReply reply;
    const COSAPI_RET ret = read(dev, ctx, 0x80, 0x3A, &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // A reply shorter than the field is refused, since the copy below takes the field's full size;
    // extra bytes at the end of a longer reply are ignored.
    if (reply.data.size() < sizeof(info->pbCOSVersion)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    std::memcpy(info->pbCOSVersion, reply.data.data(), sizeof(info->pbCOSVersion));
    return cosret::OK;
}

COSAPI_RET DevAPI_ModuleKey::readSerialNumber(void* dev, const _cosDeviceContext* ctx,
                                              _COSAPI_DevInfo* info) {
    KeyReply reply;
    const COSAPI_RET ret = read(dev, ctx, 0x80, 0x39, &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // The limit is the whole field, yet at most 8 bytes are used: a 5-byte reply gives 5 bytes and
    // 3 zeros, and a longer one that passes gives its first 8. Field bytes behind those 8 are not
    // written.
    if (reply.data.size() > sizeof(info->pbSerialNumber)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // A reply shorter than the 8 bytes leaves the rest of them zero.
    std::memset(info->pbSerialNumber, 0, kSerialSize);
    std::copy_n(reply.data.begin(), std::min<size_t>(reply.data.size(), kSerialSize),
                info->pbSerialNumber);
    return cosret::OK;
}

COSAPI_RET DevAPI_ModuleKey::readVersionText(void* dev, const _cosDeviceContext* ctx,
                                             _COSAPI_DevInfo* info) {
    KeyReply reply;
    const COSAPI_RET ret = read(dev, ctx, 0xFE, 0x77, &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // Equality is refused too, because the closing zero needs one byte: a text may be at most one
    // byte shorter than the field. An empty reply gives an empty string.
    if (reply.data.size() >= sizeof(info->szFirmwareVersion)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    std::copy(reply.data.begin(), reply.data.end(), info->szFirmwareVersion);
    info->szFirmwareVersion[reply.data.size()] = '\0';
    return cosret::OK;
}
