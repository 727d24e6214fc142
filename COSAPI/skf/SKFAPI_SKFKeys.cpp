#include "COSAPI/skf/SKFAPI_SKFKeys.h"

#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/ProtocalParam_SPIKey.h"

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
