#include "COSAPI/protocol/CmdProtocal_WBFKey.h"

#include "COSAPI/protocol/Crc16.h"
#include "COSAPI/protocol/FramingSupport.h"
#include "COSAPI/protocol/LockModulePacket.h"
#include "COSAPI/protocol/ModulePacket.h"

namespace {

using protocol::Bytes;
using protocol::serializeApdu;
using protocol::storeWithStatusWord;
using protocol::withSet;

constexpr unsigned long kLengthFieldLen = 2;
constexpr unsigned long kMaxPayload = 0xFFFF;
// A lock-module packet is longer than its 8 bytes before the length's low byte.
constexpr unsigned long kLockMinimum = 8;

bool hasSendPrefix(const ProtocalParam_WBFKey* param) {
    return param != nullptr && param->m_sendPrefix;
}

bool hasRecvPrefix(const ProtocalParam_WBFKey* param) {
    return param != nullptr && param->m_recvPrefix;
}

// frame = send prefix, payload length (high first), payload.
COSAPI_RET prefixFrame(const ProtocalParam_WBFKey& param, const unsigned char* payload,
                       unsigned long length, Bytes& frame) {
    if (length > kMaxPayload) {
        return cosret::ARGUMENTBAD;
    }
    frame.clear();
    frame.reserve(param.m_sendPrefixLen + kLengthFieldLen + length);
    protocol::appendBytes(frame, param.m_sendPrefix.get(), param.m_sendPrefixLen);
    protocol::appendBE16(frame, static_cast<uint16_t>(length));
    protocol::appendBytes(frame, payload, length);
    return cosret::OK;
}

// The payload of a received prefix frame. A wrong prefix, or a length field
// that reaches past the bytes received, is RECEIVE_DATA_INVALID.
struct Payload {
    const unsigned char* data = nullptr;
    unsigned long length = 0;
};

COSAPI_RET openPrefixFrame(const ProtocalParam_WBFKey& param, const unsigned char* in,
                           unsigned long len, Payload& payload) {
    const unsigned long prefixLen = param.m_recvPrefixLen;
    if (len < prefixLen + kLengthFieldLen) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    for (unsigned long i = 0; i < prefixLen; ++i) {
        if (in[i] != param.m_recvPrefix[i]) {
            return cosret::RECEIVE_DATA_INVALID;
        }
    }
    payload.length = protocol::readBE16(in + prefixLen);
    payload.data = in + prefixLen + kLengthFieldLen;
    if (payload.length > len - prefixLen - kLengthFieldLen) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    return cosret::OK;
}

// Module packet around a plain body, inside a prefix frame.
COSAPI_RET modulePacketFrame(const CmdCryptParam* crypt, const ProtocalParam_WBFKey& param,
                             const Bytes& plain, Bytes& frame) {
    Bytes packet;
    COSAPI_RET ret = protocol::modulePacketAppend(crypt, plain, packet);
    if (ret != cosret::OK) {
        return ret;
    }
    return prefixFrame(param, packet.data(), packet.size(), frame);
}

// The plain body of a module packet inside a received prefix frame whose
// length field must exceed `shortest`.
COSAPI_RET openModulePacketFrame(const CmdCryptParam* crypt, const ProtocalParam_WBFKey& param,
                                 const unsigned char* in, unsigned long len, unsigned long shortest,
                                 Bytes& plain) {
    Payload payload;
    COSAPI_RET ret = openPrefixFrame(param, in, len, payload);
    if (ret != cosret::OK) {
        return ret;
    }
    if (payload.length <= shortest) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    return protocol::modulePacketOpen(crypt, payload.data, payload.length, plain);
}

// Prefix frame around a serialised APDU.
template <class Apdu>
COSAPI_RET apduFrame(const ProtocalParam_WBFKey* param, const Apdu& command, Bytes& frame) {
    if (!hasSendPrefix(param)) {
        return cosret::ARGUMENTBAD;
    }
    Bytes apdu;
    COSAPI_RET ret = serializeApdu(command, apdu);
    if (ret != cosret::OK) {
        return ret;
    }
    return prefixFrame(*param, apdu.data(), apdu.size(), frame);
}

// Response data and SW1 SW2 inside a prefix frame.
template <class Apdu>
COSAPI_RET openApduFrame(const ProtocalParam_WBFKey* param, const unsigned char* in,
                         unsigned long len, Apdu& reply) {
    if (!hasRecvPrefix(param) || in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (len < param->m_recvPrefixLen + kLengthFieldLen + 2) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    Payload payload;
    COSAPI_RET ret = openPrefixFrame(*param, in, len, payload);
    if (ret != cosret::OK) {
        return ret;
    }
    return storeWithStatusWord(payload.data, payload.length, reply);
}

}  // namespace

unsigned short CmdProtocal_WBFKey::crc16_calc(const unsigned char* data, unsigned long len) {
    return protocol::crc16Kermit(data, len);
}

COSAPI_RET CmdProtocal_WBFKey::wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param,
                                       const CmdSet* command, unsigned char* out,
                                       unsigned long* len) {
    if (command == nullptr || len == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const Param* p = dynamic_cast<const Param*>(param);
    const std::string& name = command->getName();
    const CmdSet& set = *command;
    Bytes frame;
    COSAPI_RET ret = cosret::CMDSET_NOT_SUPPORT;
    if (name == "CMDSET_UKEYEX") {
        ret = withSet<CmdSet_UKeyEx>(set, [&](auto& s) { return wrapCmd_UKeyEx(p, s, frame); });
    } else if (name == "CMDSET_BINSTREAM") {
        ret =
            withSet<CmdSet_BinStream>(set, [&](auto& s) { return wrapCmd_BinStream(p, s, frame); });
    } else if (name == "CMDSET_SMODULEBIN") {
        ret = withSet<CmdSet_SModuleBin>(set,
                                         [&](auto& s) { return wrapCmd_SModuleBin(p, s, frame); });
    } else if (name == "CMDSET_SMODULE") {
        ret = withSet<CmdSet_SModule>(set,
                                      [&](auto& s) { return wrapCmd_SModule(crypt, p, s, frame); });
    } else if (name == "CMDSET_PUREBINSTREAM") {
        ret = withSet<CmdSet_PureBinStream>(
            set, [&](auto& s) { return wrapCmd_PureBinStream(s, frame); });
    } else if (name == "CMDSET_UKEYEX2") {
        ret = withSet<CmdSet_UKeyEx2>(set, [&](auto& s) { return wrapCmd_UKeyEx2(p, s, frame); });
    } else if (name == "CMDSET_UARTUKEYEX") {
        ret = withSet<CmdSet_UartUKeyEx>(
            set, [&](auto& s) { return wrapCmd_UartUKeyEx(crypt, p, s, frame); });
    } else if (name == "CMDSET_LOCKMODULE") {
        ret =
            withSet<CmdSet_LockModule>(set, [&](auto& s) { return wrapCmd_LockModule(s, frame); });
    } else if (name == "CMDSET_LOCKMODULEBIN") {
        ret = withSet<CmdSet_LockModuleBin>(
            set, [&](auto& s) { return wrapCmd_LockModuleBin(s, frame); });
    }
    if (ret != cosret::OK) {
        return ret;
    }
    return protocol::copyOut(frame, out, len);
}

COSAPI_RET CmdProtocal_WBFKey::unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param,
                                         const unsigned char* in, unsigned long len,
                                         CmdSet* reply) {
    if (reply == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const Param* p = dynamic_cast<const Param*>(param);
    const std::string& name = reply->getName();
    CmdSet& set = *reply;
    if (name == "CMDSET_UKEYEX") {
        return withSet<CmdSet_UKeyEx>(set,
                                      [&](auto& s) { return unwrapCmd_UKeyEx(p, in, len, s); });
    }
    if (name == "CMDSET_BINSTREAM") {
        return withSet<CmdSet_BinStream>(
            set, [&](auto& s) { return unwrapCmd_BinStream(p, in, len, s); });
    }
    if (name == "CMDSET_SMODULEBIN") {
        return withSet<CmdSet_SModuleBin>(
            set, [&](auto& s) { return unwrapCmd_SModuleBin(p, in, len, s); });
    }
    if (name == "CMDSET_SMODULE") {
        return withSet<CmdSet_SModule>(
            set, [&](auto& s) { return unwrapCmd_SModule(crypt, p, in, len, s); });
    }
    if (name == "CMDSET_PUREBINSTREAM") {
        return withSet<CmdSet_PureBinStream>(
            set, [&](auto& s) { return unwrapCmd_PureBinStream(in, len, s); });
    }
    if (name == "CMDSET_UKEYEX2") {
        return withSet<CmdSet_UKeyEx2>(set,
                                       [&](auto& s) { return unwrapCmd_UKeyEx2(p, in, len, s); });
    }
    if (name == "CMDSET_UARTUKEYEX") {
        return withSet<CmdSet_UartUKeyEx>(
            set, [&](auto& s) { return unwrapCmd_UartUKeyEx(crypt, p, in, len, s); });
    }
    if (name == "CMDSET_LOCKMODULE") {
        return withSet<CmdSet_LockModule>(
            set, [&](auto& s) { return unwrapCmd_LockModule(in, len, s); });
    }
    if (name == "CMDSET_LOCKMODULEBIN") {
        return withSet<CmdSet_LockModuleBin>(
            set, [&](auto& s) { return unwrapCmd_LockModuleBin(in, len, s); });
    }
    return cosret::CMDSET_NOT_SUPPORT;
}

// ---- wrapping ----

COSAPI_RET CmdProtocal_WBFKey::wrapCmd_SModule(const CmdCryptParam* crypt, const Param* param,
                                               const CmdSet_SModule& command, Bytes& frame) {
    if (!hasSendPrefix(param) || protocol::isMissingData(command.m_data, command.m_dataLen)) {
        return cosret::ARGUMENTBAD;
    }
    return modulePacketFrame(crypt, *param, protocol::commandBody(command), frame);
}

COSAPI_RET CmdProtocal_WBFKey::wrapCmd_UartUKeyEx(const CmdCryptParam* crypt, const Param* param,
                                                  const CmdSet_UartUKeyEx& command, Bytes& frame) {
    if (!hasSendPrefix(param)) {
        return cosret::ARGUMENTBAD;
    }
    Bytes apdu;
    COSAPI_RET ret = serializeApdu(command, apdu);
    if (ret != cosret::OK) {
        return ret;
    }
    return modulePacketFrame(crypt, *param, apdu, frame);
}

COSAPI_RET CmdProtocal_WBFKey::wrapCmd_SModuleBin(const Param* param,
                                                  const CmdSet_SModuleBin& command, Bytes& frame) {
    if (!hasSendPrefix(param) || command.m_data == nullptr ||
        command.m_dataLen <= protocol::kModuleBodyOffset || command.m_dataLen + 2 > kMaxPayload) {
        return cosret::ARGUMENTBAD;
    }
    Bytes payload(command.m_data, command.m_data + command.m_dataLen);
    protocol::appendBE16(payload,
                         protocol::crc16Kermit(command.m_data + protocol::kModuleBodyOffset,
                                               command.m_dataLen - protocol::kModuleBodyOffset));
    return prefixFrame(*param, payload.data(), payload.size(), frame);
}

COSAPI_RET CmdProtocal_WBFKey::wrapCmd_UKeyEx(const Param* param, const CmdSet_UKeyEx& command,
                                              Bytes& frame) {
    return apduFrame(param, command, frame);
}

COSAPI_RET CmdProtocal_WBFKey::wrapCmd_UKeyEx2(const Param* param, const CmdSet_UKeyEx2& command,
                                               Bytes& frame) {
    return apduFrame(param, command, frame);
}

COSAPI_RET CmdProtocal_WBFKey::wrapCmd_BinStream(const Param* param,
                                                 const CmdSet_BinStream& command, Bytes& frame) {
    if (!hasSendPrefix(param) || command.m_data == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return prefixFrame(*param, command.m_data, command.m_dataLen, frame);
}

COSAPI_RET CmdProtocal_WBFKey::wrapCmd_PureBinStream(const CmdSet_PureBinStream& command,
                                                     Bytes& frame) {
    if (command.m_data == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    frame.assign(command.m_data, command.m_data + command.m_dataLen);
    return cosret::OK;
}

COSAPI_RET CmdProtocal_WBFKey::wrapCmd_LockModule(const CmdSet_LockModule& command, Bytes& frame) {
    return protocol::lockPacketBuild(command, frame);
}

COSAPI_RET CmdProtocal_WBFKey::wrapCmd_LockModuleBin(const CmdSet_LockModuleBin& command,
                                                     Bytes& frame) {
    if (command.m_data == nullptr || command.m_dataLen <= kLockMinimum) {
        return cosret::ARGUMENTBAD;
    }
    frame.assign(command.m_data, command.m_data + command.m_dataLen);
    protocol::lockPacketSeal(frame);
    return cosret::OK;
}

// ---- unwrapping ----

COSAPI_RET CmdProtocal_WBFKey::unwrapCmd_SModule(const CmdCryptParam* crypt, const Param* param,
                                                 const unsigned char* in, unsigned long len,
                                                 CmdSet_SModule& reply) {
    if (in == nullptr || !hasRecvPrefix(param)) {
        return cosret::ARGUMENTBAD;
    }
    Bytes plain;
    COSAPI_RET ret =
        openModulePacketFrame(crypt, *param, in, len, protocol::kModulePacketOverhead, plain);
    if (ret != cosret::OK) {
        return ret;
    }
    // The status byte opens every reply body.
    if (plain.empty()) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    reply.m_status = plain[0];
    return reply.storeInData(plain.data() + 1, plain.size() - 1);
}

COSAPI_RET CmdProtocal_WBFKey::unwrapCmd_UartUKeyEx(const CmdCryptParam* crypt, const Param* param,
                                                    const unsigned char* in, unsigned long len,
                                                    CmdSet_UartUKeyEx& reply) {
    if (in == nullptr || !hasRecvPrefix(param)) {
        return cosret::ARGUMENTBAD;
    }
    Bytes plain;
    COSAPI_RET ret = openModulePacketFrame(crypt, *param, in, len, 0, plain);
    if (ret != cosret::OK) {
        return ret;
    }
    return storeWithStatusWord(plain.data(), plain.size(), reply);
}

COSAPI_RET CmdProtocal_WBFKey::unwrapCmd_SModuleBin(const Param* param, const unsigned char* in,
                                                    unsigned long len, CmdSet_SModuleBin& reply) {
    if (!hasRecvPrefix(param) || in == nullptr ||
        len < param->m_recvPrefixLen + kLengthFieldLen + protocol::kModuleBodyOffset + 3) {
        return cosret::ARGUMENTBAD;
    }
    Payload payload;
    COSAPI_RET ret = openPrefixFrame(*param, in, len, payload);
    if (ret != cosret::OK) {
        return ret;
    }
    const unsigned char* packet = payload.data;
    if (payload.length < protocol::kModulePacketOverhead) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned long bodyLen = protocol::readBE16(packet + protocol::kModuleBodyLengthOffset);
    const unsigned long crcOffset = payload.length - 2;
    if (protocol::kModuleBodyOffset + bodyLen > crcOffset ||
        protocol::crc16Kermit(packet + protocol::kModuleBodyOffset, bodyLen) !=
            protocol::readBE16(packet + crcOffset)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    return reply.storeInData(packet, crcOffset);
}

COSAPI_RET CmdProtocal_WBFKey::unwrapCmd_UKeyEx(const Param* param, const unsigned char* in,
                                                unsigned long len, CmdSet_UKeyEx& reply) {
    return openApduFrame(param, in, len, reply);
}

COSAPI_RET CmdProtocal_WBFKey::unwrapCmd_UKeyEx2(const Param* param, const unsigned char* in,
                                                 unsigned long len, CmdSet_UKeyEx2& reply) {
    return openApduFrame(param, in, len, reply);
}

COSAPI_RET CmdProtocal_WBFKey::unwrapCmd_BinStream(const Param* param, const unsigned char* in,
                                                   unsigned long len, CmdSet_BinStream& reply) {
    if (!hasRecvPrefix(param) || in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    Payload payload;
    COSAPI_RET ret = openPrefixFrame(*param, in, len, payload);
    if (ret != cosret::OK) {
        return ret;
    }
    return reply.storeInData(payload.data, payload.length);
}

COSAPI_RET CmdProtocal_WBFKey::unwrapCmd_PureBinStream(const unsigned char* in, unsigned long len,
                                                       CmdSet_PureBinStream& reply) {
    if (in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return reply.storeInData(in, len);
}

COSAPI_RET CmdProtocal_WBFKey::unwrapCmd_LockModule(const unsigned char* in, unsigned long len,
                                                    CmdSet_LockModule& reply) {
    if (in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return protocol::lockPacketParse(in, len, &reply);
}

COSAPI_RET CmdProtocal_WBFKey::unwrapCmd_LockModuleBin(const unsigned char* in, unsigned long len,
                                                       CmdSet_LockModuleBin& reply) {
    if (in == nullptr || len < 11) {
        return cosret::ARGUMENTBAD;
    }
    COSAPI_RET ret = protocol::lockPacketCheck(in, len);
    if (ret != cosret::OK) {
        return ret;
    }
    return reply.storeInData(in, len - 2);
}
