/*
 * Builds command APDUs in two steps: a compose overload records the fields and the case its
 * arguments imply, and serializeAs later turns them into bytes in the chosen length layout. The
 * case number decides whether data, Lc and Le are written, so values left by an earlier compose do
 * no more than stay in the object. Data is kept as a pointer and read during serialization, so the
 * caller's buffer has to last until then.
 */
#include "COSAPI/protocol/ApduCommand.h"

#include "COSAPI/protocol/ProtocolBytes.h"

namespace {

using protocol::Bytes;

// The header, the marker and two-byte Lc and Le: the most an APDU has besides its data.
constexpr unsigned long kMostFieldBytes = 9;

// Keeps the low 8 or 16 bits: 256 becomes 00 in the short form, the standard way to write an Le of
// 256, and 0x0102 becomes 01 02, or 02 01 with the low byte first.
void appendLength(Bytes& apdu, ApduCommand::Layout layout, unsigned long value) {
    switch (layout) {
        case ApduCommand::LAYOUT_SHORT:
            apdu.push_back(static_cast<unsigned char>(value & 0xFF));
            break;
        case ApduCommand::LAYOUT_EXTENDED:
        case ApduCommand::LAYOUT_EXTENDED_UNMARKED:
            protocol::appendBE16(apdu, static_cast<uint16_t>(value & 0xFFFF));
            break;
        case ApduCommand::LAYOUT_EXTENDED_LITTLE_ENDIAN:
            apdu.push_back(static_cast<unsigned char>(value & 0xFF));
            apdu.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
            break;
    }
}

bool hasMarker(ApduCommand::Layout layout) {
    return layout == ApduCommand::LAYOUT_EXTENDED ||
           layout == ApduCommand::LAYOUT_EXTENDED_LITTLE_ENDIAN;
}

// A null data pointer still occupies Lc bytes, as zeros.
void appendData(Bytes& apdu, const unsigned char* data, unsigned long lc) {
    if (data == nullptr) {
        apdu.insert(apdu.end(), lc, 0);
    } else {
        protocol::appendBytes(apdu, data, lc);
    }
}

}  // namespace

void ApduCommand::setHeader(unsigned int apduCase, unsigned char cla, unsigned char ins,
                            unsigned char p1, unsigned char p2) {
    m_case = apduCase;
    m_cla = cla;
    m_ins = ins;
    m_p1 = p1;
    m_p2 = p2;
}

COSAPI_RET ApduCommand::compose(unsigned char cla, unsigned char ins, unsigned char p1,
                                unsigned char p2) {
    setHeader(1, cla, ins, p1, p2);
    return cosret::OK;
}

COSAPI_RET ApduCommand::compose(unsigned char cla, unsigned char ins, unsigned char p1,
                                unsigned char p2, unsigned long le) {
    setHeader(2, cla, ins, p1, p2);
    m_le = le;
    return cosret::OK;
}

COSAPI_RET ApduCommand::compose(unsigned char cla, unsigned char ins, unsigned char p1,
                                unsigned char p2, const unsigned char* data, unsigned long lc) {
    setHeader(3, cla, ins, p1, p2);
    m_data = data;
    m_lc = lc;
    return cosret::OK;
}

COSAPI_RET ApduCommand::compose(unsigned char cla, unsigned char ins, unsigned char p1,
                                unsigned char p2, const unsigned char* data, unsigned long lc,
                                unsigned long le) {
    setHeader(4, cla, ins, p1, p2);
    m_data = data;
    m_lc = lc;
    m_le = le;
    return cosret::OK;
}

// With header 00 A4 04 00, two data bytes and Le 0, the short layout gives 00 A4 04 00 02, the
// data and 00. The extended one gives 00 A4 04 00 00 00 02, the data and 00 00.
COSAPI_RET ApduCommand::serializeAs(Layout layout, unsigned char* out, unsigned long* len) const {
    if (len == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // An object that was never composed still has case 0 and ends here.
    if (m_case < 1 || m_case > 4) {
        return cosret::CMD_TYPE_INVALID;
    }
    const bool withData = m_case == 3 || m_case == 4;
    const bool withLe = m_case == 2 || m_case == 4;
    // The data may be a PIN or a key: room for the whole APDU at once, so that no block
    // given up as it grows holds them, and wiped once copied out.
    Bytes apdu;
    // Two data bytes reserve 9 + 2 = 11, exactly the extended case 4 size; the other layouts and
    // cases need no more.
    apdu.reserve(kMostFieldBytes + (withData ? m_lc : 0));
    apdu = {m_cla, m_ins, m_p1, m_p2};
    // Case 1 has no length field to mark, so it stays four bytes long in every layout.
    if (m_case != 1 && hasMarker(layout)) {
        apdu.push_back(0x00);
    }
    if (withData) {
        appendLength(apdu, layout, m_lc);
        appendData(apdu, m_data, m_lc);
    }
    if (withLe) {
        appendLength(apdu, layout, m_le);
    }
    // The result is held back so that the wipe also runs when the copy fails or just reports the
    // size.
    const COSAPI_RET ret = protocol::copyOut(apdu, out, len);
    protocol::wipe(apdu);
    return ret;
}
