#ifndef COSAPI_DEVICEIO_COMMUTILITY_COMMUTIL_CRYPTO_H
#define COSAPI_DEVICEIO_COMMUTILITY_COMMUTIL_CRYPTO_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"

// One-call symmetric ciphers, digests, MACs, key derivation and Base64.
// Every call sets up its own context and releases it before returning.
extern "C" {

// Ciphers. `padding` nonzero switches PKCS#7 padding on; `encrypt` is 1 to
// encrypt, 0 to decrypt. The output capacity is not tested: the caller
// provides `inLength` bytes, plus one block when encrypting with padding.
// `*outLength` receives the number of bytes written.
CommUtilRetCode CommUtil_aes128_ecb(const unsigned char* key, const unsigned char* in,
                                    size_t inLength, unsigned char* out, size_t* outLength,
                                    int padding, int encrypt);
CommUtilRetCode CommUtil_aes128_cbc(const unsigned char* key, const unsigned char* iv,
                                    const unsigned char* in, size_t inLength, unsigned char* out,
                                    size_t* outLength, int padding, int encrypt);
CommUtilRetCode CommUtil_aes256_ecb(const unsigned char* key, const unsigned char* in,
                                    size_t inLength, unsigned char* out, size_t* outLength,
                                    int padding, int encrypt);
CommUtilRetCode CommUtil_aes256_cbc(const unsigned char* key, const unsigned char* iv,
                                    const unsigned char* in, size_t inLength, unsigned char* out,
                                    size_t* outLength, int padding, int encrypt);
CommUtilRetCode CommUtil_des_ecb(const unsigned char* key, const unsigned char* in, size_t inLength,
                                 unsigned char* out, size_t* outLength, int padding, int encrypt);
// A null IV means the all-zero IV.
CommUtilRetCode CommUtil_des_cbc(const unsigned char* key, const unsigned char* iv,
                                 const unsigned char* in, size_t inLength, unsigned char* out,
                                 size_t* outLength, int padding, int encrypt);
CommUtilRetCode CommUtil_3des_ede3_ecb(const unsigned char* key, const unsigned char* in,
                                       size_t inLength, unsigned char* out, size_t* outLength,
                                       int padding, int encrypt);
// A null IV means the all-zero IV.
CommUtilRetCode CommUtil_3des_ede3_cbc(const unsigned char* key, const unsigned char* iv,
                                       const unsigned char* in, size_t inLength, unsigned char* out,
                                       size_t* outLength, int padding, int encrypt);
CommUtilRetCode CommUtil_sm4_ecb(const unsigned char* key, const unsigned char* in, size_t inLength,
                                 unsigned char* out, size_t* outLength, int padding, int encrypt);
CommUtilRetCode CommUtil_sm4_cbc(const unsigned char* key, const unsigned char* iv,
                                 const unsigned char* in, size_t inLength, unsigned char* out,
                                 size_t* outLength, int padding, int encrypt);
CommUtilRetCode CommUtil_sm4_ofb(const unsigned char* key, const unsigned char* iv,
                                 const unsigned char* in, size_t inLength, unsigned char* out,
                                 size_t* outLength, int padding, int encrypt);
CommUtilRetCode CommUtil_sm4_cfb(const unsigned char* key, const unsigned char* iv,
                                 const unsigned char* in, size_t inLength, unsigned char* out,
                                 size_t* outLength, int padding, int encrypt);

// Retail MAC (ISO/IEC 9797-1 algorithm 3 mechanics) with three DES keys at
// offsets 0, 8 and 16 of `key`. No padding: `inLength` must be a multiple of 8.
// On entry `*macLength` must be at least `inLength`; on return it is 8.
CommUtilRetCode CommUtil_2des_mac8(const unsigned char* key, const unsigned char* iv,
                                   const unsigned char* in, size_t inLength, unsigned char* mac,
                                   size_t* macLength);

// Digests. A null `digest` asks for the size; a short `*digestLength` gives
// COMMUTIL_BUFFER_TOO_SMALL and stays unchanged.
CommUtilRetCode CommUtil_sha1(const unsigned char* in, size_t inLength, unsigned char* digest,
                              size_t* digestLength);
CommUtilRetCode CommUtil_sha256(const unsigned char* in, size_t inLength, unsigned char* digest,
                                size_t* digestLength);
CommUtilRetCode CommUtil_sha512(const unsigned char* in, size_t inLength, unsigned char* digest,
                                size_t* digestLength);
CommUtilRetCode CommUtil_ripemd160(const unsigned char* in, size_t inLength, unsigned char* digest,
                                   size_t* digestLength);
CommUtilRetCode CommUtil_sm3(const unsigned char* in, size_t inLength, unsigned char* digest,
                             size_t* digestLength);

// HMACs (RFC 2104). A null `mac` asks for the size; a short `*macLength`
// gives COMMUTIL_BUFFER_TOO_SMALL and stays unchanged.
CommUtilRetCode CommUtil_hmac_sha1(const unsigned char* key, int keyLength,
                                   const unsigned char* data, size_t dataLength, unsigned char* mac,
                                   size_t* macLength);
CommUtilRetCode CommUtil_hmac_sha256(const unsigned char* key, int keyLength,
                                     const unsigned char* data, size_t dataLength,
                                     unsigned char* mac, size_t* macLength);
CommUtilRetCode CommUtil_hmac_sha512(const unsigned char* key, int keyLength,
                                     const unsigned char* data, size_t dataLength,
                                     unsigned char* mac, size_t* macLength);

// Keccak-256 (not SHA3-256). Same length rules as the digests.
CommUtilRetCode CommUtil_sha3(const unsigned char* in, size_t inLength, unsigned char* digest,
                              size_t* digestLength);

// The pseudo-random function of PBKDF2, shaped like the HMAC functions.
typedef CommUtilRetCode (*PrfFunction)(const unsigned char* key, int keyLength,
                                       const unsigned char* data, size_t dataLength,
                                       unsigned char* out, size_t* outLength);

// PBKDF2 (RFC 8018) with `hLength` the PRF's output size. The key has
// ceil(keyBits / 8) bytes; a short `*keyLength` receives that length. The
// output holds min(*keyLength, blocks * hLength) bytes of the PBKDF2 stream and
// `*keyLength` is left as the caller set it.
CommUtilRetCode CommUtil_pbkdf2(PrfFunction prf, size_t hLength, const unsigned char* password,
                                size_t passwordLength, const unsigned char* salt, size_t saltLength,
                                uint32_t iterations, size_t keyBits, unsigned char* key,
                                size_t* keyLength);

// Base64 (RFC 4648, "=" padding). Encoding gives one line and a NUL; the
// length counts the NUL. A null output asks for the length; a short one gives
// the needed length and COMMUTIL_BUFFER_TOO_SMALL.
CommUtilRetCode CommUtil_EncodeBase64(const unsigned char* in, size_t inLength, char* text,
                                      size_t* textLength);
// White space inside the text is skipped; decoding stops at a NUL.
CommUtilRetCode CommUtil_DecodeBase64(const char* text, size_t textLength, unsigned char* bytes,
                                      size_t* length);
}

#endif
