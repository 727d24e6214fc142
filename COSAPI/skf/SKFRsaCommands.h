#ifndef COSAPI_SKF_SKFRSACOMMANDS_H
#define COSAPI_SKF_SKFRSACOMMANDS_H

#include <initializer_list>

#include "COSAPI/skf/SKFApdu.h"
#include "COSAPI/skf/SKFRecords.h"
#include "COSAPI/skf/SecretBytes.h"

// Requests and reply readers of the smart keys' RSA commands. The key does all RSA work;
// the host only lays out the bytes. Readers never look past the reply:
// RECEIVE_DATA_INVALID.
namespace skf {

enum RsaIns : unsigned char {
    INS_GEN_EXT_RSA_KEY = 0x52,
    INS_GEN_RSA_KEY_PAIR = 0x54,
    INS_IMPORT_RSA_KEY_PAIR = 0x56,
    INS_RSA_SIGN = 0x58,
    INS_RSA_EXPORT_SESSION_KEY = 0x5A,
    INS_RSA_EXPORT_SESSION_KEY_EX = 0x5C,
    INS_RSA_VERIFY = 0x5E,
    INS_EXT_RSA_PUBLIC = 0x60,
    INS_EXT_RSA_PRIVATE = 0x62,
};

// The largest key the private-key record holds.
constexpr unsigned int kRsaMaxBits = 2048;
constexpr uint32_t kRsaAlgorithmId = 0x00010000;

// A larger size would run past the record's fields.
inline bool fitsRsaRecord(unsigned int bits) {
    return bits <= kRsaMaxBits;
}

// P2 of a hash algorithm (SM3, SHA-1, SHA-256); false for any other.
bool rsaHashP2(unsigned int alg, unsigned char* p2);
// P1 of a sign or verify mode flag.
inline unsigned char rsaModeP1(unsigned char flag) {
    return flag == 0 ? 0x01 : 0x02;
}

// After the common guards' result `guarded`: ARGUMENTBAD when `refused`, then
// DATA_LEN_ERROR when one of `lengths` cannot travel in a command, before a byte of it
// is read.
COSAPI_RET admit(COSAPI_RET guarded, bool refused,
                 std::initializer_list<unsigned long> lengths = {});

// With data and no Le; `readsData` keeps the reply's data.
KeyApdu rsaRequest(unsigned char ins, unsigned char p1, unsigned char p2, const unsigned char* data,
                   unsigned long length, bool readsData);
// Generating a key pair to hand out: the size, with room for nine numbers of the
// modulus's length and the exponent in the Le.
KeyApdu extKeyPairRequest(const Bytes& data, unsigned int bits);

// `data` becomes the record's numbers as the key takes them (bit length, modulus,
// public exponent, private exponent, primes, prime exponents, coefficient), then the
// counted input. The record must fit (fitsRsaRecord).
void privateKeyRequest(const _COSAPI_SKF_RSAPRIVATEKEYBLOB& key, const unsigned char* input,
                       unsigned long length, SecretBytes& data);

// A generated key pair of `bits` into the starts of the record's fields; the rest of
// each field stays as it was. A size the record cannot hold (ARGUMENTBAD) or a reply too
// short for the pair leaves the record unwritten.
COSAPI_RET readRsaKeyPair(const Bytes& reply, unsigned int bits,
                          _COSAPI_SKF_RSAPRIVATEKEYBLOB* key);
// The new session key's handle, then the wrapped key (the rest).
COSAPI_RET readWrappedSessionKey(const Bytes& reply, unsigned short* handle, Bytes* wrapped);

}  // namespace skf

#endif
