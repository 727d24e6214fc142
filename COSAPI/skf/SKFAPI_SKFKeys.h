#ifndef COSAPI_SKF_SKFAPI_SKFKEYS_H
#define COSAPI_SKF_SKFAPI_SKFKEYS_H

#include "COSAPI/skf/SKFKeyMember.h"

class BaseAPIEx_HIDKey;
class BaseAPIEx_SPIKey;
class BaseAPIEx_WBFKey;
class ProtocalParam_HIDSKFKey;
class ProtocalParam_SPIKey;
class ProtocalParam_WBFKey;

// The smart-key command set on one kind of key connection; the kinds differ only in the
// transport and the framing of every command. The transport belongs to the connection.
template <class Transport, class Param>
class SKFKeyOn : public SKFKeyMember<Transport> {
  public:
    using SKFKeyMember<Transport>::SKFKeyMember;
    // The interface's types, which a base that depends on `Transport` does not show here.
    using Ctx = SKFAPI::Ctx;
    using Bytes = SKFAPI::Bytes;
    using Buffer = SKFAPI::Buffer;
    using Length = SKFAPI::Length;

  protected:
    COSAPI_RET exchange(void* dev, Ctx ctx, const KeyApdu& apdu, KeyReply* reply) override;
    COSAPI_RET rawExchange(void* dev, Ctx ctx, Bytes command, Length length, Buffer reply,
                           Length* replyLength) override;
};

extern template class SKFKeyOn<BaseAPIEx_HIDKey, ProtocalParam_HIDSKFKey>;
extern template class SKFKeyOn<BaseAPIEx_SPIKey, ProtocalParam_SPIKey>;
extern template class SKFKeyOn<BaseAPIEx_WBFKey, ProtocalParam_WBFKey>;

// HID keys, on the SKF report channel (0xD0).
using SKFAPI_SKFKey = SKFKeyOn<BaseAPIEx_HIDKey, ProtocalParam_HIDSKFKey>;
using SKFAPI_SKFSPIKey = SKFKeyOn<BaseAPIEx_SPIKey, ProtocalParam_SPIKey>;
// USB keys, in the frame of the USB modules.
using SKFAPI_SKFUKey = SKFKeyOn<BaseAPIEx_WBFKey, ProtocalParam_WBFKey>;

#endif
