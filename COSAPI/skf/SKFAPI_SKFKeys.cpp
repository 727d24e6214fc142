/*
 * Sends smart-key APDUs and raw bytes over three kinds of transport from one template body. Both
 * methods pass the connection's transport and a framing of type Param to shared helpers; an APDU
 * travels as CmdSet_UKeyEx, raw bytes as CmdSet_BinStream, and neither gets a channel key.
 */
#include "COSAPI/skf/SKFAPI_SKFKeys.h"

#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/ProtocalParam_SPIKey.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

template <class Transport, class Param>
COSAPI_RET SKFKeyOn<Transport, Param>::exchange(void* dev, Ctx ctx, const KeyApdu& apdu,
                                                KeyReply* reply) {
    return keyExchange<CmdSet_UKeyEx, Param>(this->m_baseAPI, dev, ctx, nullptr, apdu, reply);
}

// The caller's bytes in a byte stream with the class's framing parameter.
template <class Transport, class Param>
COSAPI_RET SKFKeyOn<Transport, Param>::rawExchange(void* dev, Ctx ctx, Bytes command, Length length,
                                                   Buffer reply, Length* replyLength) {
    Param param{};
    return wbf_module::rawExchangeOn<CmdSet_BinStream>(*this->m_baseAPI, &param, dev, ctx, command,
                                                       length, reply, replyLength);
}

// The header declares these three extern and only forward-declares their classes, so each pair
// must be instantiated here, where the types are complete.
template class SKFKeyOn<BaseAPIEx_HIDKey, ProtocalParam_HIDSKFKey>;
template class SKFKeyOn<BaseAPIEx_SPIKey, ProtocalParam_SPIKey>;
template class SKFKeyOn<BaseAPIEx_WBFKey, ProtocalParam_WBFKey>;
