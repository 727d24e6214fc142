#include "COSAPI/skf/SKFAPI_SKFKeys.h"

#include "COSAPI/management/WBFModuleCommand.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/ProtocalParam_SPIKey.h"

namespace {

// The caller's bytes in a byte stream with a framing parameter of `Param`.
template <class Param, class Transport>
COSAPI_RET rawStream(Transport* transport, void* dev, SKFAPI::Ctx ctx, SKFAPI::Bytes command,
                     SKFAPI::Length length, SKFAPI::Buffer reply, SKFAPI::Length* replyLength) {
    Param param{};
    return wbf_module::rawExchangeOn<CmdSet_BinStream>(*transport, &param, dev, ctx, command,
                                                       length, reply, replyLength);
}

}  // namespace

COSAPI_RET SKFAPI_SKFKey::exchange(void* dev, Ctx ctx, const KeyApdu& apdu, KeyReply* reply) {
    return keyExchange<CmdSet_UKeyEx, ProtocalParam_HIDSKFKey>(m_baseAPI, dev, ctx, nullptr, apdu,
                                                               reply);
}

COSAPI_RET SKFAPI_SKFSPIKey::exchange(void* dev, Ctx ctx, const KeyApdu& apdu, KeyReply* reply) {
    return keyExchange<CmdSet_UKeyEx, ProtocalParam_SPIKey>(m_baseAPI, dev, ctx, nullptr, apdu,
                                                            reply);
}

COSAPI_RET SKFAPI_SKFUKey::exchange(void* dev, Ctx ctx, const KeyApdu& apdu, KeyReply* reply) {
    return keyExchange<CmdSet_UKeyEx, ProtocalParam_WBFKey>(m_baseAPI, dev, ctx, nullptr, apdu,
                                                            reply);
}

COSAPI_RET SKFAPI_SKFKey::rawExchange(void* dev, Ctx ctx, Bytes command, Length length,
                                      Buffer reply, Length* replyLength) {
    return rawStream<ProtocalParam_HIDSKFKey>(m_baseAPI, dev, ctx, command, length, reply,
                                              replyLength);
}

COSAPI_RET SKFAPI_SKFSPIKey::rawExchange(void* dev, Ctx ctx, Bytes command, Length length,
                                         Buffer reply, Length* replyLength) {
    return rawStream<ProtocalParam_SPIKey>(m_baseAPI, dev, ctx, command, length, reply,
                                           replyLength);
}

COSAPI_RET SKFAPI_SKFUKey::rawExchange(void* dev, Ctx ctx, Bytes command, Length length,
                                       Buffer reply, Length* replyLength) {
    return rawStream<ProtocalParam_WBFKey>(m_baseAPI, dev, ctx, command, length, reply,
                                           replyLength);
}
