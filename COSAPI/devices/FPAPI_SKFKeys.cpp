/*
 * Carries the exchanges of the SKF fingerprint keys over five kinds of connection. The template
 * turns each call into a key exchange, output or input, with the command set and framing that its
 * link type names, and passes on the channel parameters when asked to. The serial, USB and UART
 * classes add their own way to read on for a reply, and the UART class also retries a failed state
 * exchange.
 */
#include "COSAPI/devices/FPAPI_SKFKeys.h"

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/CmdSet_UartUKeyEx.h"
#include "COSAPI/protocol/ProtocalParam_SPIKey.h"

template <class Link>
const CmdCryptParam* SKFKeyLinkFPAPI<Link>::channel(bool withChannel) const {
    // The parameters are looked up on the transport at each call, so a change there applies from
    // the next exchange. Null stands for an exchange outside the channel.
    return withChannel ? m_baseAPI->m_curCryptParam : nullptr;
}

template <class Link>
COSAPI_RET SKFKeyLinkFPAPI<Link>::exchange(void* device, const _cosDeviceContext* context,
                                           const KeyApdu& apdu, bool withChannel, KeyReply* reply) {
    return keyExchange<typename Link::InfoSet, typename Link::Param>(
        m_baseAPI, device, context, channel(withChannel), apdu, reply);
}

template <class Link>
COSAPI_RET SKFKeyLinkFPAPI<Link>::writeOnly(void* device, const _cosDeviceContext* context,
                                            const KeyApdu& apdu, bool withChannel) {
    return keyOutput<typename Link::InfoSet, typename Link::Param>(m_baseAPI, device, context,
                                                                   channel(withChannel), apdu);
}

template <class Link>
COSAPI_RET SKFKeyLinkFPAPI<Link>::readOnly(void* device, const _cosDeviceContext* context,
                                           bool withChannel, KeyReply* reply) {
    return keyInput<typename Link::InfoSet, typename Link::Param>(m_baseAPI, device, context,
                                                                  channel(withChannel), reply);
}

// The member bodies are in this source file and not in the header, so a new link type needs a line
// here, or its class will not link.
template class SKFKeyLinkFPAPI<skf_key::HIDLink>;
template class SKFKeyLinkFPAPI<skf_key::SPILink>;
template class SKFKeyLinkFPAPI<skf_key::SerialLink>;
template class SKFKeyLinkFPAPI<skf_key::UKeyLink>;
template class SKFKeyLinkFPAPI<skf_key::UartUKeyLink>;

// The command is ignored, as this only reads. The set and framing are named here and not taken
// from the link type, so a change to SerialLink does not reach this method; the two readOn methods
// below work the same way.
COSAPI_RET FPAPI_SKFSerial::readOn(void* device, const _cosDeviceContext* context, const KeyApdu&,
                                   bool withChannel, KeyReply* reply) {
    return keyReadOwed<CmdSet_UKeyEx, ProtocalParam_SerialFPModule>(m_baseAPI, device, context,
                                                                    channel(withChannel), reply);
}

COSAPI_RET FPAPI_SKFUKey::readOn(void* device, const _cosDeviceContext* context, const KeyApdu&,
                                 bool withChannel, KeyReply* reply) {
    return keyReadOwed<CmdSet_UKeyEx, ProtocalParam_WBFKey>(m_baseAPI, device, context,
                                                            channel(withChannel), reply);
}

COSAPI_RET FPAPI_SKFUartUKey::readOn(void* device, const _cosDeviceContext* context, const KeyApdu&,
                                     bool withChannel, KeyReply* reply) {
    return keyReadOwed<CmdSet_UartUKeyEx, ProtocalParam_WBFKey>(m_baseAPI, device, context,
                                                                channel(withChannel), reply);
}

COSAPI_RET FPAPI_SKFUartUKey::readState(void* device, const _cosDeviceContext* context,
                                        bool forVerify, KeyReply* reply) {
    COSAPI_RET ret = cosret::OK;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The qualified name runs the base version; a plain call would come back to this override
        // without end.
        ret = SKFKeyFPAPI::readState(device, context, forVerify, reply);
        if (ret == cosret::OK) {
            break;
        }
        // Only match polls wait, 100 ms after each failed attempt; other polls try again at once.
        // If both attempts fail, the second error is returned.
        if (forVerify) {
            CommUtil_Sleep(kVerifyRetryPauseMs);
        }
    }
    return ret;
}
