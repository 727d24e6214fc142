/*
 * Puts an APDU or a raw stream behind a prefix and a two-byte length, and takes replies of the
 * same shape apart. The prefixes come from the ProtocalParam_SPIKey record, one for each
 * direction, so both methods fail without that record. Sending builds the body first and then the
 * packet around it; receiving checks prefix and length before the body is passed on.
 */
#include "COSAPI/protocol/CmdProtocal_SPIKey.h"

#include <cstring>

#include "COSAPI/protocol/ReplyForms.h"

namespace {

using protocol::Bytes;

// The largest body the two-byte length can state: 65,535 is sent as FF FF, while 65,536 would be
// cut to 00 00.
constexpr unsigned long kMaxBody = 0xFFFF;

// Gives null both for a null param and for a record of another type, so one null test in each
// caller covers both.
const ProtocalParam_SPIKey* spiParam(ProtocalParam* param) {
    return dynamic_cast<const ProtocalParam_SPIKey*>(param);
}

// An empty stream must still name its bytes.
bool streamWithoutData(const CmdSet& command) {
    const auto* stream = dynamic_cast<const CmdSet_BinStream*>(&command);
    return command.getKind() == CmdSetKind::BinStream && stream != nullptr &&
           stream->m_data == nullptr;
}

// The packet of `body` under the record's send prefix, copied out. The body comes last,
// so only the packet's final block holds it.
COSAPI_RET packetOut(const ProtocalParam_SPIKey* record, const Bytes& body, unsigned char* out,
                     unsigned long* len) {
    if (record == nullptr || !record->m_sendPrefix || body.size() > kMaxBody) {
        return cosret::ARGUMENTBAD;
    }
    Bytes packet;
    protocol::appendBytes(packet, record->m_sendPrefix.get(), record->m_sendPrefixLen);
    protocol::appendBE16(packet, static_cast<uint16_t>(body.size()));
    packet.insert(packet.end(), body.begin(), body.end());
    const COSAPI_RET ret = protocol::copyOut(packet, out, len);
    // The result is kept first so that the wipe also runs when the copy to the caller fails.
    protocol::wipe(packet);
    return ret;
}

}  // namespace

COSAPI_RET CmdProtocal_SPIKey::wrapCmd(const CmdCryptParam*, ProtocalParam* param,
                                       const CmdSet* command, unsigned char* out,
                                       unsigned long* len) {
    if (command == nullptr || len == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (streamWithoutData(*command)) {
        return cosret::ARGUMENTBAD;
    }
    // The body and the packet carry the command's PINs and keys: both are wiped when done.
    Bytes body;
    COSAPI_RET ret = protocol::apduOrStreamBytes(*command, body);
    // A body that failed to serialise is not sent, but control still falls through to the wipe, as
    // it may be partly filled.
    if (ret == cosret::OK) {
        ret = packetOut(spiParam(param), body, out, len);
    }
    protocol::wipe(body);
    return ret;
}

COSAPI_RET CmdProtocal_SPIKey::unwrapCmd(const CmdCryptParam*, ProtocalParam* param,
                                         const unsigned char* in, unsigned long len,
                                         CmdSet* reply) {
    bool apdu = false;
    COSAPI_RET ret = protocol::apduOrStreamSet(reply, in, apdu);
    if (ret != cosret::OK) {
        return ret;
    }
    const ProtocalParam_SPIKey* record = spiParam(param);
    // A missing receive prefix is accepted if its length is zero; replies then start directly with
    // the length.
    if (record == nullptr || (!record->m_recvPrefix && record->m_recvPrefixLen != 0)) {
        return cosret::ARGUMENTBAD;
    }
    const unsigned long header = record->m_recvPrefixLen + kLengthLen;
    // With a two-byte prefix the header is 4 bytes, so a stream reply needs at least 4 and an APDU
    // reply 6. The length is tested before memcmp so that the comparison stays inside the input,
    // and memcmp is skipped without a prefix, when its pointer may be null.
    if (len < header + (apdu ? 2 : 0) ||
        (header > kLengthLen &&
         std::memcmp(in, record->m_recvPrefix.get(), record->m_recvPrefixLen) != 0)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned long n = protocol::readBE16(in + record->m_recvPrefixLen);
    // The subtraction cannot wrap, as len was found to be at least header. With a 4-byte header
    // and 10 bytes received, a stated length of 6 fits and 7 is refused; a stated 4 leaves the
    // last two bytes unused.
    if (len - header < n) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    return protocol::apduOrStreamReply(apdu, in + header, n, *reply);
}
