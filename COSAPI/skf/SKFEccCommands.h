#ifndef COSAPI_SKF_SKFECCCOMMANDS_H
#define COSAPI_SKF_SKFECCCOMMANDS_H

#include <cstdint>

#include "COSAPI/skf/SKFApdu.h"
#include "COSAPI/skf/SecretBytes.h"

// Requests and reply readers of the smart keys' ECC commands. Numbers go big-endian; a
// bit length is 4 bytes, and bits >> 2 bytes hold both coordinates of a point. Readers
// never look past the reply, whatever lengths it announces: RECEIVE_DATA_INVALID.
namespace skf {

enum EccIns : unsigned char {
    INS_GEN_ECC_KEY_PAIR = 0x70,
    INS_IMPORT_ECC_KEY_PAIR = 0x72,
    INS_ECC_SIGN = 0x74,
    INS_ECC_VERIFY = 0x76,
    INS_ECC_EXPORT_SESSION_KEY = 0x78,
    INS_EXT_ECC_ENCRYPT = 0x7A,
    INS_EXT_ECC_DECRYPT = 0x7C,
    INS_EXT_ECC_SIGN = 0x7E,
    INS_ECC_EXPORT_SESSION_KEY_EX = 0x80,
    INS_AGREEMENT_DATA = 0x82,
    INS_AGREEMENT_DATA_AND_KEY = 0x84,
    INS_AGREEMENT_KEY = 0x86,
    INS_EXPORT_PUBLIC_KEY = 0x88,
};

constexpr unsigned long kEccHashLength = 32;
// The public key kinds that exporting a public key answers.
constexpr unsigned char kKeyKindRsa = 0;
constexpr unsigned char kKeyKindEcc = 1;

inline unsigned long pointLength(unsigned int bits) {
    return bits >> 2;
}

// After a good read, the bytes to the caller's buffer: a null `out` asks for the length;
// too little room: BUFFER_TOO_SMALL with *length kept.
COSAPI_RET handOut(COSAPI_RET ret, const Bytes& bytes, unsigned char* out, unsigned long* length);

// Bit length, then the key bytes as given.
void appendEccKey(Bytes& data, unsigned int bits, const unsigned char* key, unsigned long length);
// A caller's cipher blob (X‖Y, HASH, text) as the key takes it: X‖Y, HASH, text length,
// text. False, with nothing appended, when the blob cannot hold X‖Y and HASH.
bool appendCipherBlob(Bytes& data, unsigned int bits, const unsigned char* blob,
                      unsigned long length);

// Bit length, the private key as given, then `tail`: the request of an operation under
// a caller's private key, in storage that is wiped when it goes.
void privateEccRequest(unsigned int bits, const unsigned char* key, unsigned long length,
                       const Bytes& tail, SecretBytes& data);

// With data and Le 0; without an Le the key answers its status word alone.
KeyApdu eccRequest(unsigned char ins, unsigned char p1, const Bytes& data);
KeyApdu eccCommand(unsigned char ins, const Bytes& data);

// Exactly one point of `bits`.
COSAPI_RET readEccPoint(const Bytes& reply, unsigned int bits, Bytes* point);
// At least one point of `bits`; the rest is ignored.
COSAPI_RET readLeadingPoint(const Bytes& reply, unsigned int bits, Bytes* point);
// Bit length, written at once, then its point; `*used` the bytes read.
COSAPI_RET readSizedPoint(const Bytes& reply, unsigned int* bits, Bytes* point, size_t* used);
// Bit length, written at once, then a cipher blob in the caller's form; `*used` the
// bytes read.
COSAPI_RET readCipherBlob(const Bytes& reply, unsigned int* bits, Bytes* blob, size_t* used);
// A 4-byte length, then that many bytes.
COSAPI_RET readCounted(const Bytes& reply, Bytes* bytes);
// The 4 bytes at `at`.
COSAPI_RET readField32(const Bytes& reply, size_t at, uint32_t* value);
// Bit length, written at once, then an ECC point (kind 1) or an RSA modulus and
// exponent (kind 0).
COSAPI_RET readPublicKey(const Bytes& reply, unsigned int* bits, unsigned char* kind, Bytes* key);

}  // namespace skf

#endif
