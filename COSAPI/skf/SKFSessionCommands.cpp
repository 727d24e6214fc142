/*
 * Builds the commands that drive the key's ciphers, hashes and MACs. Helpers such as keyHandles,
 * keyImportHeader and appendCipherParameters put the data field together, and sessionRequest then
 * wraps it in a command whose Le and reply handling come from one constant table. Nothing is
 * remembered between calls, so the order of init, update and final commands is up to the caller.
 */
#include "COSAPI/skf/SKFSessionCommands.h"

#include "COSAPI/skf/SKFEccCommands.h"

namespace skf {

namespace {

// Negative because 0 is a real Le in the table, so it cannot stand for "none".
constexpr long kNoLe = -1;

struct SessionCommand {
    SessionIns ins;
    long le;  // kNoLe: composed without one
    bool readsData;
};

// Whether a reply's data are read does not follow the Le: several commands read data
// without one, and destroying a key asks Le 0 and reads none.
constexpr SessionCommand kCommands[] = {
    {INS_SET_SYMM_KEY, 2, true},
    {INS_IMPORT_SESSION_KEY, kNoLe, true},
    {INS_IMPORT_SYMM_KEY, 2, true},
    {INS_ENCRYPT_INIT, kNoLe, false},
    {INS_ENCRYPT, 0, true},
    {INS_ENCRYPT_UPDATE, kNoLe, true},
    {INS_ENCRYPT_FINAL, kNoLe, true},
    {INS_DECRYPT_INIT, kNoLe, false},
    {INS_DECRYPT, kNoLe, true},
    {INS_DECRYPT_UPDATE, kNoLe, true},
    {INS_DECRYPT_FINAL, kNoLe, true},
    {INS_DIGEST_INIT, kNoLe, false},
    {INS_DIGEST, kNoLe, true},
    {INS_DIGEST_UPDATE, kNoLe, false},
    {INS_DIGEST_FINAL, kNoLe, true},
    {INS_MAC_INIT, kNoLe, false},
    {INS_MAC, 16, true},
    {INS_MAC_UPDATE, kNoLe, false},
    {INS_MAC_FINAL, 16, true},
    {INS_DESTROY_SESSION_KEY, 0, false},
};

}  // namespace

// Looks the INS up row by row. A new command needs its row in kCommands, or it ends in the form 0
// result below.
KeyApdu sessionRequest(SessionIns ins, unsigned char p2, const Bytes& data) {
    for (const SessionCommand& command : kCommands) {
        if (command.ins != ins) {
            continue;
        }
        KeyApdu apdu = command.le == kNoLe ? carry(ins, p2, data.data(), data.size())
                                           : carryExpect(ins, p2, data.data(), data.size(),
                                                         static_cast<unsigned long>(command.le));
        // Set after composing, since neither carry nor carryExpect is told whether the reply's
        // data matter.
        apdu.readsData = command.readsData;
        return apdu;
    }
    KeyApdu unknown;
    unknown.form = 0;
    return unknown;
}

COSAPI_RET afterGuard(COSAPI_RET guarded, bool good) {
    // The guards' own error goes out unchanged, even when the arguments are bad too.
    if (guarded != cosret::OK) {
        return guarded;
    }
    return good ? cosret::OK : cosret::ARGUMENTBAD;
}

// Compares the lengths one by one and never adds them, so huge values cannot wrap around to a
// small sum.
bool fieldsFit(std::initializer_list<unsigned long> lengths) {
    for (unsigned long length : lengths) {
        if (length > kMaxFieldLength) {
            return false;
        }
    }
    return true;
}

Bytes keyHandles(unsigned short app, unsigned short con, unsigned short key) {
    Bytes data = containerData(app, con);
    appendHandle(data, key);
    return data;
}

Bytes keyImportHeader(unsigned short app, unsigned short con, unsigned int alg) {
    Bytes data = containerData(app, con);
    protocol::appendBE32(data, alg);
    return data;
}

bool appendWrappedKey(Bytes& data, unsigned char ecc, unsigned int bits,
                      const unsigned char* wrapped, unsigned long length) {
    if (ecc == 0) {
        appendCounted(data, wrapped, length);
        return true;
    }
    // Built apart from `data`, so that a cipher blob that is refused leaves the caller's bytes as
    // they were.
    Bytes blob;
    // A wrapped length of 180 is announced as 188.
    protocol::appendBE32(blob, static_cast<uint32_t>((length + 8) & 0xFFFFFFFFul));
    protocol::appendBE32(blob, bits);
    if (!appendCipherBlob(blob, bits, wrapped, length)) {
        return false;
    }
    data.insert(data.end(), blob.begin(), blob.end());
    return true;
}

// With a 16-byte IV the block is 2 + 16 + 4 + 4 = 26 bytes; a padding type of 5 goes out as 1.
void appendCipherParameters(Bytes& data, const unsigned char* iv, unsigned long ivLength,
                            unsigned int padding, unsigned int feedbackBits) {
    protocol::appendBE16(data, static_cast<uint16_t>(ivLength & 0xFFFFu));
    if (iv != nullptr) {
        data.insert(data.end(), iv, iv + ivLength);
    }
    protocol::appendBE32(data, padding != 0 ? 1 : 0);
    protocol::appendBE32(data, feedbackBits);
}

unsigned char digestInitP2(unsigned int hash) {
    switch (hash) {
        case kHashSM3:
            return 1;
        case kHashSHA1:
            return 2;
        case kHashSHA256:
            return 3;
        default:
            // No listed hash has P2 0, so this value marks an unknown id.
            return 0;
    }
}

}  // namespace skf
