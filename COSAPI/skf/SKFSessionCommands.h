#ifndef COSAPI_SKF_SKFSESSIONCOMMANDS_H
#define COSAPI_SKF_SKFSESSIONCOMMANDS_H

#include <initializer_list>

#include "COSAPI/skf/SKFApdu.h"

// Requests of the smart keys' session-key, cipher, hash and MAC commands. The key holds
// every cipher, hash and MAC state; the host only lays out the data and reads back a key
// handle or the bytes the key computed. Numbers go big-endian.
namespace skf {

enum SessionIns : unsigned char {
    INS_SET_SYMM_KEY = 0x8C,
    INS_IMPORT_SESSION_KEY = 0xA0,
    INS_IMPORT_SYMM_KEY = 0xA2,
    INS_ENCRYPT_INIT = 0xA4,
    INS_ENCRYPT = 0xA6,
    INS_ENCRYPT_UPDATE = 0xA8,
    INS_ENCRYPT_FINAL = 0xAA,
    INS_DECRYPT_INIT = 0xAC,
    INS_DECRYPT = 0xAE,
    INS_DECRYPT_UPDATE = 0xB0,
    INS_DECRYPT_FINAL = 0xB2,
    INS_DIGEST_INIT = 0xB4,
    INS_DIGEST = 0xB6,
    INS_DIGEST_UPDATE = 0xB8,
    INS_DIGEST_FINAL = 0xBA,
    INS_MAC_INIT = 0xBC,
    INS_MAC = 0xBE,
    INS_MAC_UPDATE = 0xC0,
    INS_MAC_FINAL = 0xC2,
    INS_DESTROY_SESSION_KEY = 0xC4,
};

// Application, container and key handles.
constexpr unsigned long kKeyHandlesLength = 6;
// Handles and the algorithm id before the key of a key import.
constexpr unsigned long kKeyImportHeaderLength = 8;

// The request of `ins` with `data` and the P2 given: whether it carries an Le, which one,
// and whether its reply data are read follow the command's row in one table. An INS
// outside the table gives a command of form 0, which composing refuses.
KeyApdu sessionRequest(SessionIns ins, unsigned char p2, const Bytes& data);

// The guards' result, then ARGUMENTBAD unless the arguments are `good`.
COSAPI_RET afterGuard(COSAPI_RET guarded, bool good);
// Every one of the caller's lengths fits one command's data field. Checked before the
// data are laid out, so no length, however large, is copied.
bool fieldsFit(std::initializer_list<unsigned long> lengths);

// The three handles, the application's first.
Bytes keyHandles(unsigned short app, unsigned short con, unsigned short key);
// Application, container, algorithm id.
Bytes keyImportHeader(unsigned short app, unsigned short con, unsigned int alg);
// A wrapped session key as one counted block, or, with `ecc`, a 4-byte length (the wrapped
// length + 8) and the cipher blob of `bits` in the key's form. False, with nothing
// appended, when an ECC blob cannot hold its X‖Y and HASH.
bool appendWrappedKey(Bytes& data, unsigned char ecc, unsigned int bits,
                      const unsigned char* wrapped, unsigned long length);
// IV length (low 16 bits), the IV when given, the padding flag (1 for any non-zero type)
// and the feedback bit length.
void appendCipherParameters(Bytes& data, const unsigned char* iv, unsigned long ivLength,
                            unsigned int padding, unsigned int feedbackBits);
// P2 of setting up a hash: SM3 1, SHA-1 2, SHA-256 3; 0 for any other id.
unsigned char digestInitP2(unsigned int hash);

}  // namespace skf

#endif
