/*
 * Builds command blocks for the card and checks its replies before their payload is handed to the
 * reply set. wrapCmd lays down the header with an empty checksum, adds the payload, fills the
 * checksum in and pads to whole blocks. unwrapCmd goes the other way: magic, card status, length,
 * ownership and checksum, then the payload. Sequence number and frame kind come from the parameter
 * record, which the caller must supply.
 */
#include "COSAPI/protocol/CmdProtocal_5813Talven.h"

#include <cstring>

#include "COSAPI/protocol/ReplyForms.h"

namespace {

using protocol::Bytes;

constexpr unsigned char kCommandMagic[] = {'S', 'A', 'F', 'E'};
constexpr unsigned char kReplyMagic[] = {'E', 'F', 'A', 'S'};
constexpr unsigned long kMagicLen = sizeof(kCommandMagic);
// Byte offsets in the 12-byte header, each naming a two-byte field. In a command the place of the
// status holds the frame kind.
constexpr unsigned long kSequenceAt = 4;
constexpr unsigned long kStatusAt = 6;
constexpr unsigned long kLengthAt = 8;
constexpr unsigned long kChecksumAt = 10;
constexpr unsigned long kMaxPayload = 0xFFFF;

// The card's status as a library code.
COSAPI_RET cardStatus(uint16_t status) {
    // The status is the index: 0 is success and 4 gives DEV_BUSY, while 6 and above fall outside
    // the table and become UNKOWN.
    static const COSAPI_RET codes[] = {cosret::OK,          cosret::COMMAND_INVALID,
                                       cosret::DEV_TIMEOUT, cosret::COMMUNICATE_FAIL,
                                       cosret::DEV_BUSY,    cosret::CMD_TYPE_INVALID};
    return status < sizeof(codes) / sizeof(codes[0]) ? codes[status] : cosret::UNKOWN;
}

const ProtocalParam_5813Talven* talvenParam(ProtocalParam* param) {
    // A null pointer or a record of another family gives null, which both callers turn into
    // ARGUMENTBAD.
    return dynamic_cast<const ProtocalParam_5813Talven*>(param);
}

// The checks every reply passes before its set reads it; `payloadLength` receives n.
COSAPI_RET checkHeader(const unsigned char* in, unsigned long len, unsigned long& payloadLength) {
    if (len < CmdProtocal_5813Talven::kHeaderLen || !CmdProtocal_5813Talven::isReply(in, len)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // The status is judged before the payload length, so a card error is reported even when the
    // payload is missing.
    const COSAPI_RET status = cardStatus(protocol::readBE16(in + kStatusAt));
    if (status != cosret::OK) {
        return status;
    }
    payloadLength = protocol::readBE16(in + kLengthAt);
    // Only a transfer that is too short is refused; bytes after the payload, such as block
    // padding, are allowed and ignored.
    return len < CmdProtocal_5813Talven::kHeaderLen + payloadLength ? cosret::RECEIVE_DATA_INVALID
                                                                    : cosret::OK;
}

bool checksumMatches(const unsigned char* in, unsigned long frameLength) {
    const uint16_t sum =
        static_cast<uint16_t>(CmdProtocal_5813Talven::calc_checksum(in, frameLength, true));
    return sum == protocol::readBE16(in + kChecksumAt);
}

}  // namespace

bool CmdProtocal_5813Talven::isReply(const unsigned char* in, unsigned long len) {
    return in != nullptr && len >= kMagicLen && std::memcmp(in, kReplyMagic, kMagicLen) == 0;
}

bool CmdProtocal_5813Talven::isCommand(const unsigned char* in, unsigned long len) {
    return in != nullptr && len >= kMagicLen && std::memcmp(in, kCommandMagic, kMagicLen) == 0;
}

bool CmdProtocal_5813Talven::answersAnother(const unsigned char* in, unsigned long len,
                                            uint16_t sequence) {
    // A reply too short for a header gives false: it cannot be shown to answer another command.
    return in != nullptr && len >= kHeaderLen && protocol::readBE16(in + kSequenceAt) != sequence;
}

uint32_t CmdProtocal_5813Talven::calc_checksum(const unsigned char* data, unsigned long length,
                                               bool skip) {
    uint32_t sum = 0;
    for (unsigned long i = 0; data != nullptr && i < length; ++i) {
        if (!skip || (i != kChecksumAt && i != kChecksumAt + 1)) {
            sum += data[i];
        }
    }
    // Bytes 01 02 03 sum to 6, whose complement is 0xFFFFFFF9; a frame would carry 0xFFF9.
    return ~sum;
}

uint32_t CmdProtocal_5813Talven::calc_checksum(const Bytes& data, bool skip) {
    return calc_checksum(data.data(), data.size(), skip);
}

COSAPI_RET CmdProtocal_5813Talven::wrapCmd(const CmdCryptParam*, ProtocalParam* param,
                                           const CmdSet* command, unsigned char* out,
                                           unsigned long* len) {
    const ProtocalParam_5813Talven* record = talvenParam(param);
    if (command == nullptr || record == nullptr || len == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    Bytes payload;
    COSAPI_RET ret = protocol::apduOrStreamBytes(*command, payload);
    if (ret != cosret::OK) {
        return ret;
    }
    // The length field has 16 bits, so a larger payload could not be stated in the header.
    if (payload.size() > kMaxPayload) {
        return cosret::ARGUMENTBAD;
    }
    Bytes frame(kCommandMagic, kCommandMagic + kMagicLen);
    protocol::appendBE16(frame, record->m_sequence);
    // The kind goes low byte first, unlike the other header fields: 0x0102 is sent as 02 01.
    frame.push_back(static_cast<unsigned char>(record->m_frameKind & 0xFF));
    frame.push_back(static_cast<unsigned char>(record->m_frameKind >> 8));
    protocol::appendBE16(frame, static_cast<uint16_t>(payload.size()));
    // The checksum bytes must be zero while the sum is taken. They then add nothing, and the
    // result equals the one checksumMatches gets by skipping them.
    protocol::appendBE16(frame, 0);
    frame.insert(frame.end(), payload.begin(), payload.end());
    const uint16_t sum = static_cast<uint16_t>(calc_checksum(frame, false));
    frame[kChecksumAt] = static_cast<unsigned char>(sum >> 8);
    frame[kChecksumAt + 1] = static_cast<unsigned char>(sum & 0xFF);
    // Rounds up to whole blocks: 112 bytes become 8192, 8192 stay, 8193 become 16384. The zeros
    // come after the sum but would not change it.
    frame.resize((frame.size() + kBlockSize - 1) / kBlockSize * kBlockSize, 0);
    return protocol::copyOut(frame, out, len);
}

COSAPI_RET CmdProtocal_5813Talven::unwrapCmd(const CmdCryptParam*, ProtocalParam* param,
                                             const unsigned char* in, unsigned long len,
                                             CmdSet* reply) {
    bool apdu = false;
    COSAPI_RET ret = protocol::apduOrStreamSet(reply, in, apdu);
    if (ret != cosret::OK) {
        return ret;
    }
    const ProtocalParam_5813Talven* record = talvenParam(param);
    if (record == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    unsigned long n = 0;
    ret = checkHeader(in, len, n);
    if (ret != cosret::OK) {
        return ret;
    }
    // A reply for an APDU set is accepted here by its size, at least two payload bytes, and its
    // sequence number is not compared; a stream reply must echo the number of the command.
    const bool ownTest = apdu ? n >= 2 : protocol::readBE16(in + kSequenceAt) == record->m_sequence;
    if (!ownTest) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // The sum covers the header and n payload bytes only, so anything behind them has no
    // influence.
    if (!checksumMatches(in, kHeaderLen + n)) {
        return cosret::DEV_CHECKDATA_FAIL;
    }
    return protocol::apduOrStreamReply(apdu, in + kHeaderLen, n, *reply);
}
