#ifndef COSAPI_PROTOCOL_FRAMINGSUPPORT_H
#define COSAPI_PROTOCOL_FRAMINGSUPPORT_H

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/protocol/BorrowedData.h"
#include "COSAPI/protocol/ByteCommand.h"
#include "COSAPI/protocol/CmdSetDispatch.h"
#include "COSAPI/protocol/ModulePacket.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// Helpers the framings share once they have matched a set's kind.
namespace protocol {

// The bytes a set's `serialize` writes.
template <class Apdu>
COSAPI_RET serializeApdu(const Apdu& command, Bytes& apdu) {
    unsigned long size = 0;
    COSAPI_RET ret = command.serialize(nullptr, &size);
    if (ret != cosret::OK) {
        return ret;
    }
    apdu.resize(size);
    return command.serialize(apdu.data(), &size);
}

// Status word from the last two bytes (first one high), the bytes before them as
// reply data.
template <class Set>
COSAPI_RET storeWithStatusWord(const unsigned char* data, unsigned long length, Set& reply) {
    if (length < 2) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    reply.m_sw = readBE16(data + length - 2);
    return reply.storeInData(data, length - 2);
}

// The plain body of a module command: the command byte, then the data.
inline Bytes commandBody(const ByteCommand& command) {
    Bytes plain;
    plain.reserve(1 + command.m_dataLen);
    plain.push_back(command.m_cmd);
    appendBytes(plain, command.m_data, command.m_dataLen);
    return plain;
}

// Appends the module packet of a command, its body under `crypt` when given; a data
// length without data is ARGUMENTBAD.
inline COSAPI_RET commandPacket(const CmdCryptParam* crypt, const ByteCommand& command,
                                Bytes& frame) {
    if (isMissingData(command.m_data, command.m_dataLen)) {
        return cosret::ARGUMENTBAD;
    }
    return modulePacketAppend(crypt, commandBody(command), frame);
}

// A stream without frame: the borrowed bytes as they stand; a length without data is
// ARGUMENTBAD.
inline COSAPI_RET streamBytes(const BorrowedData& command, Bytes& frame) {
    if (isMissingData(command.m_data, command.m_dataLen)) {
        return cosret::ARGUMENTBAD;
    }
    appendBytes(frame, command.m_data, command.m_dataLen);
    return cosret::OK;
}

// Routines for the serialised extended APDU of a "CMDSET_UKEYEX" set and the bytes of
// a "CMDSET_BINSTREAM" set.
inline auto apduOrStreamRoutines() {
    return SetRoutines{
        [](const CmdSet_UKeyEx& s, Bytes& bytes) { return serializeApdu(s, bytes); },
        [](const CmdSet_BinStream& s, Bytes& bytes) { return streamBytes(s, bytes); },
    };
}

// The bytes of those two sets; other sets are CMDSET_NOT_SUPPORT.
inline COSAPI_RET apduOrStreamBytes(const CmdSet& set, Bytes& bytes) {
    return dispatchSet(set, apduOrStreamRoutines(), bytes);
}

// The common form of a framing's wrapCmd: the frame that the routine for the set's
// class builds (it takes the set and the frame to fill), copied out.
template <class Routines>
COSAPI_RET wrapSet(const CmdSet* command, unsigned char* out, unsigned long* len,
                   Routines&& routines) {
    if (command == nullptr || len == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    Bytes frame;
    COSAPI_RET ret = dispatchSet(*command, routines, frame);
    return ret != cosret::OK ? ret : copyOut(frame, out, len);
}

}  // namespace protocol

#endif
