/*
 * Carries the same smart-key commands over three more connections, each class choosing the command
 * set, framing parameter and channel key for its transport. In every class exchange goes to
 * keyExchange and rawExchange to rawExchangeOn, so both paths must make matching choices of
 * framing and key.
 */
#include "COSAPI/skf/SKFAPI_SKFKeys2.h"

#include "COSAPI/protocol/BaseAPIEx_5813Talven.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/CmdSet_UartUKeyEx.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

COSAPI_RET SKFAPI_5813Talven::exchange(void* dev, Ctx ctx, const KeyApdu& apdu, KeyReply* reply) {
    ProtocalParam_5813Talven param;
    // The number is taken before the send, and nothing here gives it back when the send fails. Raw
    // commands draw from the same m_sequence, so the two kinds share one run of numbers.
    param.m_sequence = m_sequence.next();
    // The parameter is passed in ready-made because it carries the sequence number; the other
    // classes name only its type.
    return keyExchange<CmdSet_UKeyEx>(m_baseAPI, dev, ctx, nullptr, &param, apdu, reply);
}

COSAPI_RET SKFAPI_5813Talven::rawExchange(void* dev, Ctx ctx, Bytes command, Length length,
                                          Buffer reply, Length* replyLength) {
    ProtocalParam_5813Talven param;
    param.m_sequence = m_sequence.next();
    return wbf_module::rawExchangeOn<CmdSet_BinStream>(*m_baseAPI, &param, dev, ctx, command,
                                                       length, reply, replyLength);
}

// The channel key as the transport holds it at the time of the command.
COSAPI_RET SKFAPI_SKFSerial::exchange(void* dev, Ctx ctx, const KeyApdu& apdu, KeyReply* reply) {
    // Read from the transport on each call and not kept here, so a key that is set or replaced
    // later applies from the next command.
    return keyExchange<CmdSet_UKeyEx, ProtocalParam_SerialFPModule>(
        m_baseAPI, dev, ctx, m_baseAPI->m_curCryptParam, apdu, reply);
}

COSAPI_RET SKFAPI_SKFSerial::rawExchange(void* dev, Ctx ctx, Bytes command, Length length,
                                         Buffer reply, Length* replyLength) {
    ProtocalParam_SerialFPModule param;
    // The key has to be named as the last argument: it defaults to null, which would send raw
    // commands in plain.
    return wbf_module::rawExchangeOn<CmdSet_BinStream>(*m_baseAPI, &param, dev, ctx, command,
                                                       length, reply, replyLength,
                                                       m_baseAPI->m_curCryptParam);
}

COSAPI_RET SKFAPI_SKFUartUKey::exchange(void* dev, Ctx ctx, const KeyApdu& apdu, KeyReply* reply) {
    // Transport and framing are those of the USB keys; only the command set around the APDU
    // differs.
    return keyExchange<CmdSet_UartUKeyEx, ProtocalParam_WBFKey>(m_baseAPI, dev, ctx, nullptr, apdu,
                                                                reply);
}

COSAPI_RET SKFAPI_SKFUartUKey::rawExchange(void* dev, Ctx ctx, Bytes command, Length length,
                                           Buffer reply, Length* replyLength) {
    ProtocalParam_WBFKey param;
    // Raw bytes go as CmdSet_BinStream and so skip the CmdSet_UartUKeyEx wrapping that exchange
    // applies.
    return wbf_module::rawExchangeOn<CmdSet_BinStream>(*m_baseAPI, &param, dev, ctx, command,
                                                       length, reply, replyLength);
}
