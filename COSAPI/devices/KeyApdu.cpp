/*
 * Builds the APDU descriptions of the key commands, turns them into encoded commands and copies
 * replies out of a command set. The `form` a factory sets decides which `compose` overload runs,
 * and so whether data, Le or both are encoded. P2 stays 0 unless the caller changes it afterwards.
 */
#include "COSAPI/devices/KeyApdu.h"

#include <algorithm>

KeyApdu KeyApdu::expect(unsigned char cla, unsigned char ins, unsigned char p1, bool readsData) {
    KeyApdu apdu;
    apdu.cla = cla;
    apdu.ins = ins;
    apdu.p1 = p1;
    apdu.readsData = readsData;
    return apdu;
}

// The data are borrowed, not copied: `data` must stay valid until `composeKeyApdu` has run.
KeyApdu KeyApdu::carry(unsigned char cla, unsigned char ins, unsigned char p1,
                       const unsigned char* data, unsigned long lc) {
    KeyApdu apdu;
    apdu.cla = cla;
    apdu.ins = ins;
    apdu.p1 = p1;
    apdu.form = 3;
    apdu.data = data;
    apdu.lc = lc;
    return apdu;
}

KeyApdu KeyApdu::carryExpect(unsigned char cla, unsigned char ins, unsigned char p1,
                             const unsigned char* data, unsigned long lc, unsigned long le) {
    KeyApdu apdu = carry(cla, ins, p1, data, lc);
    apdu.form = 4;
    apdu.le = le;
    apdu.readsData = true;
    return apdu;
}

COSAPI_RET composeKeyApdu(ApduCommand& command, const KeyApdu& apdu) {
    switch (apdu.form) {
        case 1:
            return command.compose(apdu.cla, apdu.ins, apdu.p1, apdu.p2);
        case 2:
            return command.compose(apdu.cla, apdu.ins, apdu.p1, apdu.p2, apdu.le);
        case 3:
            return command.compose(apdu.cla, apdu.ins, apdu.p1, apdu.p2, apdu.data, apdu.lc);
        case 4:
            return command.compose(apdu.cla, apdu.ins, apdu.p1, apdu.p2, apdu.data, apdu.lc,
                                   apdu.le);
        // A form outside 1 to 4 is refused here, and `keyExchange` then returns before anything is
        // sent.
        default:
            return cosret::CMD_TYPE_INVALID;
    }
}

void takeKeyReply(const CmdSet& set, unsigned short sw, KeyReply* reply) {
    if (reply == nullptr) {
        return;
    }
    reply->sw = sw;
    // Emptied first, so that a reused reply does not keep the bytes of an earlier exchange when
    // this one brought none.
    reply->data.clear();
    if (set.m_inData) {
        // The received length is capped at the buffer's size, so the copy cannot read past
        // `m_inData`.
        const unsigned long length = std::min(set.m_inDataLen, CmdSet::kInDataSize);
        reply->data.assign(set.m_inData.get(), set.m_inData.get() + length);
    }
}
