/*
 * Puts command sets into byte frames and reads the replies back, for the larger part behind a
 * configurable prefix and a two-byte length. wrapCmd and unwrapCmd narrow the caller's parameter
 * to Param, and the type of the set then picks a routine. SModule and UartUKeyEx sets are nested
 * twice, as a module packet inside a prefix frame; UKeyEx, UKeyEx2, BinStream and SModuleBin sets
 * go into the prefix frame directly. PureBinStream and the two lock-module sets use no prefix and
 * so work without a Param.
 */
#include "COSAPI/protocol/CmdProtocal_WBFKey.h"

#include "COSAPI/protocol/Crc16.h"
#include "COSAPI/protocol/FramingSupport.h"
#include "COSAPI/protocol/LockModulePacket.h"
#include "COSAPI/protocol/ModulePacket.h"
#include "COSAPI/protocol/ModuleReply.h"
#include "COSAPI/protocol/RawPackets.h"

namespace {

using protocol::Bytes;
using protocol::serializeApdu;
using protocol::SetRoutines;
using protocol::storeWithStatusWord;

constexpr unsigned long kLengthFieldLen = 2;
// The largest value the two-byte length field can carry.
constexpr unsigned long kMaxPayload = 0xFFFF;

// A null param and a param without a prefix buffer count alike as no prefix. The callers must ask
// this first, because the frame helpers take the param by reference and read the prefix without a
// test. The buffer is what counts here, not m_sendPrefixLen.
bool hasSendPrefix(const ProtocalParam_WBFKey* param) {
    return param != nullptr && param->m_sendPrefix;
}

// The two directions are configured apart: a param with only a send prefix can wrap a prefixed
// set, but the unwrap routine answers ARGUMENTBAD for its reply.
bool hasRecvPrefix(const ProtocalParam_WBFKey* param) {
    return param != nullptr && param->m_recvPrefix;
}

// frame = send prefix, payload length (high first), payload.
COSAPI_RET prefixFrame(const ProtocalParam_WBFKey& param, const unsigned char* payload,
                       unsigned long length, Bytes& frame) {
    // Tested before the cast to 16 bits: a payload of 65536 bytes would otherwise be announced
    // with length 0.
    if (length > kMaxPayload) {
        return cosret::ARGUMENTBAD;
    }
    // The frame is replaced, not extended, so earlier content cannot end up before the prefix.
    // With a prefix of 4 bytes and a payload of 300, the frame is 4 + 2 + 300 = 306 bytes and its
    // length field reads 01 2C.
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
    // Points into the receive buffer and owns nothing, so it must be used up before that buffer is
    // released or overwritten.
    const unsigned char* data = nullptr;
    unsigned long length = 0;
};

COSAPI_RET openPrefixFrame(const ProtocalParam_WBFKey& param, const unsigned char* in,
                           unsigned long len, Payload& payload) {
    const unsigned long prefixLen = param.m_recvPrefixLen;
    // Covers the reads of the prefix and of the length field, and keeps the subtraction further
    // down from wrapping round. It has to stay ahead of both.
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
    // With a prefix of 4 bytes and 20 received, 14 remain: a length field of 14 or less is
    // accepted, 15 is refused. Bytes beyond the announced payload are ignored. The payload's
    // fields are already set at this point, so a caller may use them only after OK.
    if (payload.length > len - prefixLen - kLengthFieldLen) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    return cosret::OK;
}

// Module packet around a plain body, inside a prefix frame.
COSAPI_RET modulePacketFrame(const CmdCryptParam* crypt, const ProtocalParam_WBFKey& param,
                             const Bytes& plain, Bytes& frame) {
    // The packet is built in a buffer of its own because its final size has to be known before the
    // length field in front of it can be written.
    Bytes packet;
    COSAPI_RET ret = protocol::modulePacketAppend(crypt, plain, packet);
    if (ret != cosret::OK) {
        return ret;
    }
    // The length field counts the complete module packet, not the plain body, so the limit of
    // 0xFFFF applies to the packet with everything modulePacketAppend adds.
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
    // The comparison refuses equality too: a payload of exactly `shortest` bytes is invalid, and a
    // value of 0 refuses just the empty payload. The test uses the announced length, not the
    // number of bytes received.
    if (payload.length <= shortest) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    return protocol::modulePacketOpen(crypt, payload.data, payload.length, plain);
}

// Prefix frame around a serialised APDU.
template <class Apdu>
COSAPI_RET apduFrame(const ProtocalParam_WBFKey* param, const Apdu& command, Bytes& frame) {
    // Besides refusing a missing prefix before any work is done, this makes the dereference of
    // param at the end valid.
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
    // The least a reply can hold is the prefix, the length field and the two status bytes: 8 bytes
    // for a prefix of 4. This counts received bytes; whether the length field agrees with them is
    // left to openPrefixFrame.
    if (len < param->m_recvPrefixLen + kLengthFieldLen + 2) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    Payload payload;
    COSAPI_RET ret = openPrefixFrame(*param, in, len, payload);
    if (ret != cosret::OK) {
        return ret;
    }
    // The announced length is passed on, not len, so the status word is looked for within the
    // payload even when further bytes follow it.
    return storeWithStatusWord(payload.data, payload.length, reply);
}

}  // namespace

unsigned short CmdProtocal_WBFKey::crc16_calc(const unsigned char* data, unsigned long len) {
    return protocol::crc16Kermit(data, len);
}

COSAPI_RET CmdProtocal_WBFKey::wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param,
                                       const CmdSet* command, unsigned char* out,
                                       unsigned long* len) {
    // The cast gives null for a null param and for one of another type. That is no error yet: the
    // prefixed routines answer ARGUMENTBAD through hasSendPrefix, while the three routines without
    // a prefix still run.
    const Param* p = dynamic_cast<const Param*>(param);
    return protocol::wrapSet(
        command, out, len,
        SetRoutines{
            [&](const CmdSet_UKeyEx& s, Bytes& frame) { return wrapCmd_UKeyEx(p, s, frame); },
            [&](const CmdSet_BinStream& s, Bytes& frame) { return wrapCmd_BinStream(p, s, frame); },
            [&](const CmdSet_SModuleBin& s, Bytes& frame) {
                return wrapCmd_SModuleBin(p, s, frame);
            },
            [&](const CmdSet_SModule& s, Bytes& frame) {
                return wrapCmd_SModule(crypt, p, s, frame);
            },
            [&](const CmdSet_PureBinStream& s, Bytes& frame) {
                return wrapCmd_PureBinStream(s, frame);
            },
            [&](const CmdSet_UKeyEx2& s, Bytes& frame) { return wrapCmd_UKeyEx2(p, s, frame); },
            [&](const CmdSet_UartUKeyEx& s, Bytes& frame) {
                return wrapCmd_UartUKeyEx(crypt, p, s, frame);
            },
            [&](const CmdSet_LockModule& s, Bytes& frame) { return wrapCmd_LockModule(s, frame); },
            [&](const CmdSet_LockModuleBin& s, Bytes& frame) {
                return wrapCmd_LockModuleBin(s, frame);
            },
        });
}

COSAPI_RET CmdProtocal_WBFKey::unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param,
                                         const unsigned char* in, unsigned long len,
                                         CmdSet* reply) {
    // Only the reply set is tested here. The input pointer is tested in each unwrap routine, or in
    // openApduFrame for the two UKeyEx kinds, so a new routine must bring its own test.
    if (reply == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const Param* p = dynamic_cast<const Param*>(param);
    return protocol::dispatchSet(
        *reply,
        SetRoutines{
            [&](CmdSet_UKeyEx& s) { return unwrapCmd_UKeyEx(p, in, len, s); },
            [&](CmdSet_BinStream& s) { return unwrapCmd_BinStream(p, in, len, s); },
            [&](CmdSet_SModuleBin& s) { return unwrapCmd_SModuleBin(p, in, len, s); },
            [&](CmdSet_SModule& s) { return unwrapCmd_SModule(crypt, p, in, len, s); },
            [&](CmdSet_PureBinStream& s) { return unwrapCmd_PureBinStream(in, len, s); },
            [&](CmdSet_UKeyEx2& s) { return unwrapCmd_UKeyEx2(p, in, len, s); },
            [&](CmdSet_UartUKeyEx& s) { return unwrapCmd_UartUKeyEx(crypt, p, in, len, s); },
            [&](CmdSet_LockModule& s) { return unwrapCmd_LockModule(in, len, s); },
            [&](CmdSet_LockModuleBin& s) { return unwrapCmd_LockModuleBin(in, len, s); },
        });
}

// ---- wrapping ----

COSAPI_RET CmdProtocal_WBFKey::wrapCmd_SModule(const CmdCryptParam* crypt, const Param* param,
                                               const CmdSet_SModule& command, Bytes& frame) {
    if (!hasSendPrefix(param) || protocol::isMissingData(command.m_data, command.m_dataLen)) {
        return cosret::ARGUMENTBAD;
    }
    // commandBody forms the plain body from the set; modulePacketFrame then adds the module packet
    // and, around that, the prefix frame. The crypt parameter is used by the inner step alone.
    return modulePacketFrame(crypt, *param, protocol::commandBody(command), frame);
}

COSAPI_RET CmdProtocal_WBFKey::wrapCmd_UartUKeyEx(const CmdCryptParam* crypt, const Param* param,
                                                  const CmdSet_UartUKeyEx& command, Bytes& frame) {
    // The same nesting as for an SModule set, but with a serialised APDU as the plain body of the
    // module packet.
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
    // The two extra bytes keep room within the 16-bit length for what is sent beyond the set's
    // data: 65533 bytes of data still pass this test, 65534 do not.
    if (!hasSendPrefix(param) || command.m_dataLen + 2 > kMaxPayload) {
        return cosret::ARGUMENTBAD;
    }
    Bytes payload;
    COSAPI_RET ret = protocol::rawModulePacket(command, payload);
    if (ret != cosret::OK) {
        return ret;
    }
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
    // A null pointer is refused here even with a length of 0, so an empty stream needs a valid
    // pointer. It then goes out as the prefix and a length field of 00 00.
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
    // The bytes go out as they are, with neither prefix nor length field, so the 0xFFFF limit of
    // the prefixed routines does not apply.
    frame.assign(command.m_data, command.m_data + command.m_dataLen);
    return cosret::OK;
}

// No param is taken: a lock-module packet goes out without the prefix frame, whatever prefixes are
// configured.
COSAPI_RET CmdProtocal_WBFKey::wrapCmd_LockModule(const CmdSet_LockModule& command, Bytes& frame) {
    return protocol::lockPacketBuild(command, frame);
}

COSAPI_RET CmdProtocal_WBFKey::wrapCmd_LockModuleBin(const CmdSet_LockModuleBin& command,
                                                     Bytes& frame) {
    return protocol::rawLockPacket(command, frame);
}

// ---- unwrapping ----

COSAPI_RET CmdProtocal_WBFKey::unwrapCmd_SModule(const CmdCryptParam* crypt, const Param* param,
                                                 const unsigned char* in, unsigned long len,
                                                 CmdSet_SModule& reply) {
    if (in == nullptr || !hasRecvPrefix(param)) {
        return cosret::ARGUMENTBAD;
    }
    Bytes plain;
    // The payload must be longer than the overhead of a module packet, so a packet with nothing
    // inside is refused before it is opened.
    COSAPI_RET ret =
        openModulePacketFrame(crypt, *param, in, len, protocol::kModulePacketOverhead, plain);
    if (ret != cosret::OK) {
        return ret;
    }
    return protocol::moduleReplyStore(plain, reply);
}

COSAPI_RET CmdProtocal_WBFKey::unwrapCmd_UartUKeyEx(const CmdCryptParam* crypt, const Param* param,
                                                    const unsigned char* in, unsigned long len,
                                                    CmdSet_UartUKeyEx& reply) {
    if (in == nullptr || !hasRecvPrefix(param)) {
        return cosret::ARGUMENTBAD;
    }
    Bytes plain;
    // The shortest length is 0 here, so this step refuses just an empty payload and leaves shorter
    // packets to modulePacketOpen.
    COSAPI_RET ret = openModulePacketFrame(crypt, *param, in, len, 0, plain);
    if (ret != cosret::OK) {
        return ret;
    }
    // The opened body is laid out like a plain APDU reply, response data followed by the status
    // word, so it is stored the same way as in openApduFrame.
    return storeWithStatusWord(plain.data(), plain.size(), reply);
}

COSAPI_RET CmdProtocal_WBFKey::unwrapCmd_SModuleBin(const Param* param, const unsigned char* in,
                                                    unsigned long len, CmdSet_SModuleBin& reply) {
    // The order matters: the prefix test must come before param is read for the length. A reply
    // that is too short counts as ARGUMENTBAD here, whereas openApduFrame answers
    // RECEIVE_DATA_INVALID.
    if (!hasRecvPrefix(param) || in == nullptr ||
        len < param->m_recvPrefixLen + kLengthFieldLen + protocol::kModuleBodyOffset + 3) {
        return cosret::ARGUMENTBAD;
    }
    Payload payload;
    COSAPI_RET ret = openPrefixFrame(*param, in, len, payload);
    if (ret != cosret::OK) {
        return ret;
    }
    // The CRC is checked over the payload alone, since the prefix and length field are not part of
    // the module packet, and before the set is touched, so a damaged reply leaves the set
    // unchanged.
    if (!protocol::rawModuleCrcMatches(payload.data, payload.length, protocol::CrcPlace::AtEnd)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // The two CRC bytes at the end have served their purpose and are left out: a payload of 20
    // bytes stores 18.
    return reply.storeInData(payload.data, payload.length - 2);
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
    // Only the payload reaches the set; the prefix, the length field and bytes after the announced
    // payload are dropped.
    return reply.storeInData(payload.data, payload.length);
}

COSAPI_RET CmdProtocal_WBFKey::unwrapCmd_PureBinStream(const unsigned char* in, unsigned long len,
                                                       CmdSet_PureBinStream& reply) {
    if (in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // The counterpart of the unframed send: every received byte is stored, and nothing in the data
    // can mark it as incomplete.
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
    // Besides null, this refuses replies too short for the packet check and keeps len - 2 below
    // from wrapping round.
    if (in == nullptr || len < 11) {
        return cosret::ARGUMENTBAD;
    }
    COSAPI_RET ret = protocol::lockPacketCheck(in, len);
    if (ret != cosret::OK) {
        return ret;
    }
    // Stored without the two bytes of the sum, once lockPacketCheck has accepted the packet at its
    // full length.
    return reply.storeInData(in, len - 2);
}
