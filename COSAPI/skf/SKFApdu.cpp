/*
 * Builds smart-key APDUs under the class byte kCla, together with the data fields they carry. The
 * builders take any length; checkLengths is the separate step that refuses one that is too long.
 */
#include "COSAPI/skf/SKFApdu.h"

namespace skf {

KeyApdu carry(unsigned char ins, unsigned char p2, const unsigned char* data, unsigned long lc) {
    KeyApdu apdu = KeyApdu::carry(kCla, ins, 0, data, lc);
    apdu.p2 = p2;
    return apdu;
}

KeyApdu expect(unsigned char ins, unsigned char p2, unsigned long le) {
    KeyApdu apdu = KeyApdu::expect(kCla, ins, 0, true);
    apdu.p2 = p2;
    // Set by hand, as this factory takes a flag where carryExpect takes the length.
    apdu.le = le;
    return apdu;
}

KeyApdu carryExpect(unsigned char ins, unsigned char p2, const unsigned char* data,
                    unsigned long lc, unsigned long le) {
    KeyApdu apdu = KeyApdu::carryExpect(kCla, ins, 0, data, lc, le);
    apdu.p2 = p2;
    return apdu;
}

COSAPI_RET checkLengths(const KeyApdu& apdu) {
    // Only the lengths a form uses are checked: lc in 3 and 4, le in 2 and 4. A length of exactly
    // kMaxFieldLength passes.
    const bool hasData = apdu.form == 3 || apdu.form == 4;
    const bool hasLe = apdu.form == 2 || apdu.form == 4;
    if ((hasData && apdu.lc > kMaxFieldLength) || (hasLe && apdu.le > kMaxFieldLength)) {
        return cosret::DATA_LEN_ERROR;
    }
    return cosret::OK;
}

void appendHandle(Bytes& data, unsigned short handle) {
    protocol::appendBE16(data, handle);
}

void appendCounted(Bytes& data, const unsigned char* bytes, unsigned long length) {
    // The count goes first in four bytes, so three bytes of data become 00 00 00 03 and then the
    // data.
    protocol::appendBE32(data, static_cast<uint32_t>(length & 0xFFFFFFFFu));
    protocol::appendBytes(data, bytes, length);
}

Bytes applicationData(unsigned short app, const unsigned char* tail, unsigned long length) {
    Bytes data;
    appendHandle(data, app);
    protocol::appendBytes(data, tail, length);
    return data;
}

Bytes containerData(unsigned short app, unsigned short container) {
    // The order is fixed: application 0x0102 with container 0x0304 gives 01 02 03 04.
    Bytes data = applicationData(app);
    appendHandle(data, container);
    return data;
}

}  // namespace skf
