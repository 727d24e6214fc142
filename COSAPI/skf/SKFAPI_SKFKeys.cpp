#include "COSAPI/skf/SKFAPI_SKFKeys.h"

#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/ProtocalParam_SPIKey.h"

template <class Transport, class Param>
COSAPI_RET SKFKeyOn<Transport, Param>::exchange(void* dev, Ctx ctx, const KeyApdu& apdu,
                                                KeyReply* reply) {
    return keyExchange<CmdSet_UKeyEx, Param>(m_baseAPI, dev, ctx, nullptr, apdu, reply);
}

template class SKFKeyOn<BaseAPIEx_HIDKey, ProtocalParam_HIDSKFKey>;
template class SKFKeyOn<BaseAPIEx_SPIKey, ProtocalParam_SPIKey>;
template class SKFKeyOn<BaseAPIEx_WBFKey, ProtocalParam_WBFKey>;
