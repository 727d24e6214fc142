/*
 * Translates Simplest sets to and from the short records of a USB-to-SPI bridge. wrapCmd builds
 * the record in a local buffer through bridgeCommand and copies it out only on success; unwrapCmd
 * lets bridgeAnswer split the reply into status and data. Both test the kind of the set before
 * they treat it as a CmdSet_Simplest.
 */
#include "COSAPI/protocol/CmdProtocal_USBMockSPI.h"

#include "COSAPI/protocol/FramingSupport.h"

namespace {

using protocol::Bytes;

constexpr unsigned long kLengthMax = 0xFFFF;

COSAPI_RET bridgeCommand(const CmdSet_Simplest& command, Bytes& frame) {
    frame.push_back(command.m_cmd);
    // Forms other than write and read send the command byte alone, and their m_length is not
    // looked at.
    if (command.m_form != CmdSet_Simplest::FORM_WRITE &&
        command.m_form != CmdSet_Simplest::FORM_READ) {
        return cosret::OK;
    }
    // Tested before the cast, which would turn 0x10000 into 0. A length of 0x0102 goes out as 01
    // 02.
    if (command.m_length > kLengthMax) {
        return cosret::ARGUMENTBAD;
    }
    protocol::appendBE16(frame, static_cast<uint16_t>(command.m_length));
    // In the read form the length tells how many bytes are wanted back, so the record ends here at
    // three bytes and m_data is not examined.
    if (command.m_form == CmdSet_Simplest::FORM_READ) {
        return cosret::OK;
    }
    if (protocol::isMissingData(command.m_data, command.m_length)) {
        return cosret::ARGUMENTBAD;
    }
    protocol::appendBytes(frame, command.m_data, command.m_length);
    return cosret::OK;
}

COSAPI_RET bridgeAnswer(const unsigned char* in, unsigned long len, CmdSet_Simplest& reply) {
    // An empty answer has no status byte to read, and len - 1 would wrap round.
    if (len == 0) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    reply.m_status = in[0];
    // A status-only answer carries no data: the set must not keep its capacity as length.
    return reply.storeInData(in + 1, len - 1);
}

bool isSimplest(const CmdSet& set) {
    return set.getKind() == CmdSetKind::Simplest;
}

}  // namespace

COSAPI_RET CmdProtocal_USBMockSPI::wrapCmd(const CmdCryptParam*, ProtocalParam*,
                                           const CmdSet* command, unsigned char* out,
                                           unsigned long* len) {
    if (command == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (!isSimplest(*command)) {
        return cosret::CMDSET_NOT_SUPPORT;
    }
    if (len == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    Bytes frame;
    COSAPI_RET ret = protocol::withSet<CmdSet_Simplest>(
        *command, [&](auto& s) { return bridgeCommand(s, frame); });
    if (ret != cosret::OK) {
        return ret;
    }
    return protocol::copyOut(frame, out, len);
}

COSAPI_RET CmdProtocal_USBMockSPI::unwrapCmd(const CmdCryptParam*, ProtocalParam*,
                                             const unsigned char* in, unsigned long len,
                                             CmdSet* reply) {
    if (reply == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (!isSimplest(*reply)) {
        return cosret::CMDSET_NOT_SUPPORT;
    }
    if (in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return protocol::withSet<CmdSet_Simplest>(*reply,
                                              [&](auto& s) { return bridgeAnswer(in, len, s); });
}
