#ifndef COSAPI_SKF_SKFHOSTCRYPTO_H
#define COSAPI_SKF_SKFHOSTCRYPTO_H

#include "COSAPI/skf/SKFApdu.h"
#include "COSAPI/skf/SecretBytes.h"

// The cryptography the host does for the smart keys' protected commands. What the
// key checks fixes these forms, weak as some are:
// - a PIN key is the first 16 bytes of an unsalted SHA-1 of the zero-padded PIN;
// - command data are enciphered with SM4 without cipher padding, after a 16-bit
//   length (low byte first) and a 0x80 byte;
// - a MAC is ISO/IEC 9797-1 algorithm 1 (padding 2) with SM4-CBC, cut to 4 bytes,
//   its IV the key's 8-byte challenge and zeros.
namespace skf {

constexpr unsigned long kKeyLength = 16;
constexpr unsigned long kPinBlockLength = 16;
constexpr unsigned long kMacLength = 4;
constexpr unsigned int kAlgSM4ECB = 0x401;
constexpr unsigned int kAlgSM4CBC = 0x402;

// A key or an IV of 16 bytes or more: missing ARGUMENTBAD, shorter DATA_LEN_ERROR.
COSAPI_RET checkSecret(const unsigned char* bytes, unsigned long length);

// Length of the data block of `n` bytes in blocks of `b`: always room for the 0x80.
unsigned long commandBlockLength(unsigned long n, unsigned long b);
// The data block: n (two bytes, low first), the data, 0x80, zeros up to
// commandBlockLength. More data than the length field holds: DATA_LEN_ERROR.
COSAPI_RET commandBlock(const unsigned char* data, unsigned long n, unsigned long b,
                        SecretBytes& block);

// Enciphers `length` bytes into `out` (as many bytes) with the SM4 mode of `alg`:
// 0x401 ECB, 0x402 CBC, 0x404 CFB, 0x408 OFB; any other id: NOT_SUPPORTED. The key
// and the IV of the modes that take one are 16 bytes: shorter ones are DATA_LEN_ERROR,
// missing ones ARGUMENTBAD.
COSAPI_RET sm4ById(unsigned int alg, const unsigned char* key, unsigned long keyLength,
                   const unsigned char* iv, unsigned long ivLength, const unsigned char* in,
                   unsigned long length, unsigned char* out);

// A serialized command that the MAC can cover: a header, a 0x00 byte, a two-byte
// Lc, Lc data bytes and at most a two-byte Le, with room in Lc for the MAC. Missing:
// ARGUMENTBAD; shorter, longer, or too long for the MAC: DATA_LEN_ERROR.
COSAPI_RET checkMacCommand(const unsigned char* command, unsigned long length);
// The MAC input of a checked command of `length` bytes: CLA with bit 0x04, INS P1 P2,
// 0x00, Lc + 4, the data, 0x80, zeros up to b * (length / b + 1) bytes.
Bytes macInput(const unsigned char* command, unsigned long length, unsigned long b);
// The first 4 bytes of the last b-byte block of `input` under SM4-CBC.
COSAPI_RET sm4CbcMac(const unsigned char* key, const Bytes& iv, const Bytes& input, unsigned long b,
                     unsigned char* mac);

// The PIN key of a PIN of at most 16 bytes (longer: DATA_LEN_ERROR).
COSAPI_RET pinKey(const unsigned char* pin, unsigned long length, SecretBytes& key);
// The PIN padded with zeros to 16 bytes (longer: DATA_LEN_ERROR).
COSAPI_RET pinBlock(const unsigned char* pin, unsigned long length, SecretBytes& block);

}  // namespace skf

#endif
