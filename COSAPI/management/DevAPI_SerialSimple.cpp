/*
 * Sends raw byte-stream commands over a simple serial transport. The variadic entry points only
 * unpack their arguments and call the overloads with named parameters, which check them and do the
 * exchange. Each exchange builds its own protocol parameter and command sets, so calls share
 * nothing here but m_baseAPI.
 */
#include "COSAPI/management/DevAPI_SerialSimple.h"

#include <algorithm>
#include <cstdarg>

#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

COSAPI_RET DevAPI_SerialSimple::initdevice(void*, const _cosDeviceContext*,
                                           const unsigned char* name, unsigned long length) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    return m_baseAPI->initCommunicateMutex(name, length);
}

COSAPI_RET DevAPI_SerialSimple::sendCommand(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    const wbf_module::PassArgs raw(args);
    va_end(args);
    // This reaches the overload with named parameters because C++ ranks an ellipsis match last. If
    // the argument types stopped fitting that overload, the call would come back to this variadic
    // method and recurse.
    return sendCommand(dev, ctx, raw.data, raw.length, raw.out, raw.outLength);
}

COSAPI_RET DevAPI_SerialSimple::sendCommandEx(void* dev, const _cosDeviceContext* ctx,
                                              unsigned int type, ...) {
    va_list args;
    va_start(args, type);
    const wbf_module::PassArgs raw(args);
    va_end(args);
    // The cast to the command set type makes the call match the overload with named parameters and
    // not this variadic one.
    return sendCommandEx(dev, ctx, static_cast<_COSAPI_CMDSET_TYPE>(type), raw.data, raw.length,
                         raw.out, raw.outLength);
}

COSAPI_RET DevAPI_SerialSimple::sendCommand(void* dev, const _cosDeviceContext* ctx,
                                            const unsigned char* command, unsigned long length,
                                            unsigned char* reply, unsigned long* replyLength) {
    // A null command or replyLength gives the same code as a missing transport. A null reply is
    // not refused at this point.
    if (m_baseAPI == nullptr || command == nullptr || replyLength == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    ProtocalParam_SerialSimple param;
    return wbf_module::rawExchangeOn<CmdSet_BinStream>(*m_baseAPI, &param, dev, ctx, command,
                                                       length, reply, replyLength);
}

COSAPI_RET DevAPI_SerialSimple::sendCommandEx(void* dev, const _cosDeviceContext* ctx,
                                              _COSAPI_CMDSET_TYPE type,
                                              const unsigned char* command, unsigned long length,
                                              unsigned char* reply, unsigned long* replyLength) {
    // These checks come before the type check, so a missing pointer is reported even for a type
    // that is not supported.
    if (m_baseAPI == nullptr || command == nullptr || replyLength == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    if (type != CMDSET_TYPE_BINSTREAM) {
        return cosret::NOT_SUPPORTED;
    }
    CmdSet_BinStream out;
    CmdSet_BinStream in;
    // The reply set is prepared only if the command could be composed; either failure returns
    // before the transport is used.
    COSAPI_RET ret = out.compose(command, length);
    if (ret == cosret::OK) {
        ret = in.resetInData();
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // The transport reads as many bytes as the reply set holds; it can hold no more
    // than its buffer.
    in.m_inDataLen = std::min(*replyLength, CmdSet::kInDataSize);
    ProtocalParam_SerialSimple param;
    ret = m_baseAPI->sendCommand(dev, ctx, nullptr, nullptr, &param, &out, &in);
    // The reply is copied out only after a successful exchange; on a transport error this method
    // leaves reply and *replyLength alone.
    return ret != cosret::OK ? ret : wbf_module::copyReply(in, reply, replyLength);
}
