#include "COSAPI/devices/FPAPI_SKFKeys.h"

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/CmdSet_UartUKeyEx.h"
#include "COSAPI/protocol/ProtocalParam_SPIKey.h"

namespace {

template <class Transport>
const CmdCryptParam* channelOf(const Transport* transport, bool withChannel) {
    return withChannel ? transport->m_curCryptParam : nullptr;
}

}  // namespace

COSAPI_RET FPAPI_SKFKey::exchange(void* device, const _cosDeviceContext* context,
                                  const KeyApdu& apdu, bool withChannel, KeyReply* reply) {
    return keyExchange<CmdSet_UKeyEx, ProtocalParam_HIDSKFKey>(
        m_baseAPI, device, context, channelOf(m_baseAPI, withChannel), apdu, reply);
}

COSAPI_RET FPAPI_SKFSPIKey::exchange(void* device, const _cosDeviceContext* context,
                                     const KeyApdu& apdu, bool withChannel, KeyReply* reply) {
    return keyExchange<CmdSet_UKeyEx, ProtocalParam_SPIKey>(
        m_baseAPI, device, context, channelOf(m_baseAPI, withChannel), apdu, reply);
}

COSAPI_RET FPAPI_SKFSerial::exchange(void* device, const _cosDeviceContext* context,
                                     const KeyApdu& apdu, bool withChannel, KeyReply* reply) {
    return keyExchange<CmdSet_UKeyEx, ProtocalParam_SerialFPModule>(
        m_baseAPI, device, context, channelOf(m_baseAPI, withChannel), apdu, reply);
}

COSAPI_RET FPAPI_SKFUKey::exchange(void* device, const _cosDeviceContext* context,
                                   const KeyApdu& apdu, bool withChannel, KeyReply* reply) {
    return keyExchange<CmdSet_UKeyEx, ProtocalParam_WBFKey>(
        m_baseAPI, device, context, channelOf(m_baseAPI, withChannel), apdu, reply);
}

COSAPI_RET FPAPI_SKFUartUKey::exchange(void* device, const _cosDeviceContext* context,
                                       const KeyApdu& apdu, bool withChannel, KeyReply* reply) {
    return keyExchange<CmdSet_UartUKeyEx, ProtocalParam_WBFKey>(
        m_baseAPI, device, context, channelOf(m_baseAPI, withChannel), apdu, reply);
}

COSAPI_RET FPAPI_SKFUartUKey::readState(void* device, const _cosDeviceContext* context,
                                        bool forVerify, KeyReply* reply) {
    COSAPI_RET ret = cosret::OK;
    for (int attempt = 0; attempt < 2; ++attempt) {
        ret = SKFKeyFPAPI::readState(device, context, forVerify, reply);
        if (ret == cosret::OK) {
            break;
        }
        if (forVerify) {
            CommUtil_Sleep(kVerifyRetryPauseMs);
        }
    }
    return ret;
}

COSAPI_RET FPAPI_SKFSerial::output(void* device, const _cosDeviceContext* context,
                                   const KeyApdu& apdu, bool withChannel) {
    return keyOutput<CmdSet_UKeyEx, ProtocalParam_SerialFPModule>(
        m_baseAPI, device, context, channelOf(m_baseAPI, withChannel), apdu);
}

COSAPI_RET FPAPI_SKFUKey::output(void* device, const _cosDeviceContext* context,
                                 const KeyApdu& apdu, bool withChannel) {
    return keyOutput<CmdSet_UKeyEx, ProtocalParam_WBFKey>(m_baseAPI, device, context,
                                                          channelOf(m_baseAPI, withChannel), apdu);
}

COSAPI_RET FPAPI_SKFUartUKey::output(void* device, const _cosDeviceContext* context,
                                     const KeyApdu& apdu, bool withChannel) {
    return keyOutput<CmdSet_UartUKeyEx, ProtocalParam_WBFKey>(
        m_baseAPI, device, context, channelOf(m_baseAPI, withChannel), apdu);
}

COSAPI_RET FPAPI_SKFUartUKey::input(void* device, const _cosDeviceContext* context,
                                    bool withChannel, KeyReply* reply) {
    return keyInput<CmdSet_UartUKeyEx, ProtocalParam_WBFKey>(
        m_baseAPI, device, context, channelOf(m_baseAPI, withChannel), reply);
}
