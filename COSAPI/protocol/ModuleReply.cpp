#include "COSAPI/protocol/ModuleReply.h"

#include "COSAPI/protocol/ModulePacket.h"

namespace protocol {

namespace {

// Header, a status byte and the CRC.
constexpr unsigned long kReplyMinimum = kModulePacketOverhead + 1;

}  // namespace

COSAPI_RET moduleReplyOpen(const CmdCryptParam* crypt, const unsigned char* in, unsigned long len,
                           CrcPlace place, Bytes& plain) {
    if (in == nullptr || len < kReplyMinimum) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    if (place == CrcPlace::AfterBody) {
        return modulePacketOpen(crypt, in, len, plain);
    }
    const unsigned long bodyLen = readBE16(in + kModuleBodyLengthOffset);
    if (bodyLen > len - kModulePacketOverhead) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // The packet as it was built: the bytes between body and CRC are not part of it.
    Bytes packet(in, in + kModuleBodyOffset + bodyLen);
    packet.insert(packet.end(), in + len - 2, in + len);
    return modulePacketOpen(crypt, packet.data(), packet.size(), plain);
}

COSAPI_RET moduleReplyStore(const Bytes& plain, CmdSet_SModule& reply) {
    if (plain.empty()) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    reply.m_status = plain[0];
    return reply.storeInData(plain.data() + 1, plain.size() - 1);
}

}  // namespace protocol
