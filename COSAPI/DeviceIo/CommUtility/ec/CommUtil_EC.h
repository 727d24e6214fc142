#ifndef COSAPI_DEVICEIO_COMMUTILITY_EC_COMMUTIL_EC_H
#define COSAPI_DEVICEIO_COMMUTILITY_EC_COMMUTIL_EC_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"

// Elliptic-curve, Ed25519 and SM2 operations on byte strings. Private keys are
// 32 big-endian bytes, public keys and points X || Y (64 bytes, no 0x04 in
// front), compressed points 33 bytes, signatures r || s (64 bytes); Ed25519
// keys and signatures are the standard 32 and 64 bytes. A null output pointer
// asks for the needed length; a short buffer gives COMMUTIL_BUFFER_TOO_SMALL
// with the needed length, unless said otherwise.

namespace commutil {
// Curve selectors of the CommUtil_ec_*_ex functions (low 8 bits of the argument).
constexpr uint32_t EC_CURVE_SECP256K1 = 0;
constexpr uint32_t EC_CURVE_P256 = 1;
constexpr uint32_t EC_CURVE_ED25519 = 2;
constexpr uint32_t EC_CURVE_SM2 = 3;
// Answer of the ECDSA signature functions to a buffer of fewer than 64 bytes;
// it lies outside the code set.
constexpr CommUtilRetCode COMMUTIL_EC_SIGNATURE_BUFFER_SHORT = 0xFFFFFFFF;
}  // namespace commutil

extern "C" {

// Generic curve operations. Curve types 0, 1 and 3 reach the Inner_ec
// functions; type 2 (Ed25519) has a key, signature and verification form only.
CommUtilRetCode CommUtil_ec_private2public_ex(uint32_t curveType, const unsigned char* privateKey,
                                              size_t privateKeyLength, unsigned char* publicKey,
                                              size_t* publicKeyLength);
CommUtilRetCode CommUtil_ec_point2compress_ex(uint32_t curveType, const unsigned char* point,
                                              size_t pointLength, unsigned char* out,
                                              size_t* outLength);
CommUtilRetCode CommUtil_ec_compress2point_ex(uint32_t curveType, const unsigned char* compressed,
                                              size_t compressedLength, unsigned char* point,
                                              size_t* pointLength);
CommUtilRetCode CommUtil_ec_point_add_ex(uint32_t curveType, const unsigned char* a, size_t aLength,
                                         const unsigned char* b, size_t bLength, unsigned char* sum,
                                         size_t* sumLength);
// 1: the point at infinity, 0: another point, else a failure code.
CommUtilRetCode CommUtil_ec_point_is_infinity_ex(uint32_t curveType, const unsigned char* point,
                                                 size_t pointLength);
CommUtilRetCode CommUtil_ec_get_order_ex(uint32_t curveType, unsigned char* order,
                                         size_t* orderLength);
// Ed25519 signs the whole message in place of the hash and takes no public key.
CommUtilRetCode CommUtil_ec_signature_ex(uint32_t curveType, const unsigned char* privateKey,
                                         size_t privateKeyLength, const unsigned char* publicKey,
                                         size_t publicKeyLength, const unsigned char* hash,
                                         size_t hashLength, unsigned char* signature,
                                         size_t* signatureLength);
CommUtilRetCode CommUtil_ec_verify_signature_ex(uint32_t curveType, const unsigned char* publicKey,
                                                size_t publicKeyLength, const unsigned char* hash,
                                                size_t hashLength, const unsigned char* signature,
                                                size_t signatureLength);
CommUtilRetCode CommUtil_ec_recover_public_ex(uint32_t curveType, uint8_t recoveryId,
                                              const unsigned char* hash, size_t hashLength,
                                              const unsigned char* signature,
                                              size_t signatureLength, unsigned char* publicKey,
                                              size_t* publicKeyLength);

// The same on a curve given by the library's curve number. A result that is
// the point at infinity is written as 0 bytes.
CommUtilRetCode CommUtil_Inner_ec_private2public(int curve, const unsigned char* privateKey,
                                                 size_t privateKeyLength, unsigned char* publicKey,
                                                 size_t* publicKeyLength);
CommUtilRetCode CommUtil_Inner_ec_point2compress(int curve, const unsigned char* point,
                                                 size_t pointLength, unsigned char* out,
                                                 size_t* outLength);
CommUtilRetCode CommUtil_Inner_ec_compress2point(int curve, const unsigned char* compressed,
                                                 size_t compressedLength, unsigned char* point,
                                                 size_t* pointLength);
CommUtilRetCode CommUtil_Inner_ec_point_add(int curve, const unsigned char* a, size_t aLength,
                                            const unsigned char* b, size_t bLength,
                                            unsigned char* sum, size_t* sumLength);
CommUtilRetCode CommUtil_Inner_ec_point_is_infinity(int curve, const unsigned char* point,
                                                    size_t pointLength);
CommUtilRetCode CommUtil_Inner_ec_get_order(int curve, unsigned char* order, size_t* orderLength);
// ECDSA with a random nonce; the signature is low-s and canonical. A given
// public key must match the private key. A buffer of fewer than 64 bytes gives
// COMMUTIL_EC_SIGNATURE_BUFFER_SHORT and the length 64.
CommUtilRetCode CommUtil_Inner_ec_signature(int curve, const unsigned char* privateKey,
                                            size_t privateKeyLength, const unsigned char* publicKey,
                                            size_t publicKeyLength, const unsigned char* hash,
                                            size_t hashLength, unsigned char* signature,
                                            size_t* signatureLength);
// secp256k1 and P-256 only; 0 for a valid signature, else COMMUTIL_CRYPTO_FAIL.
CommUtilRetCode CommUtil_Inner_ec_verify_signature(int curve, const unsigned char* publicKey,
                                                   size_t publicKeyLength,
                                                   const unsigned char* hash, size_t hashLength,
                                                   const unsigned char* signature,
                                                   size_t signatureLength);
// secp256k1 and P-256 only; recovery id 0 or 1 (R's Y even or odd).
CommUtilRetCode CommUtil_Inner_ec_recover_public(int curve, uint8_t recoveryId,
                                                 const unsigned char* hash, size_t hashLength,
                                                 const unsigned char* signature,
                                                 size_t signatureLength, unsigned char* publicKey,
                                                 size_t* publicKeyLength);
// 1 when both halves are canonical, 0 when not; needs 64 bytes.
CommUtilRetCode CommUtil_Inner_ec_is_canonical(const unsigned char* signature, size_t length);

// Ed25519, `curve` being the key type. The public-key function asks for 64
// bytes of room but writes the 32-byte key.
CommUtilRetCode CommUtil_Inner_ed_private2public(int curve, const unsigned char* privateKey,
                                                 size_t privateKeyLength, unsigned char* publicKey,
                                                 size_t* publicKeyLength);
CommUtilRetCode CommUtil_Inner_ed_signature(int curve, const unsigned char* privateKey,
                                            size_t privateKeyLength, const unsigned char* publicKey,
                                            size_t publicKeyLength, const unsigned char* message,
                                            size_t messageLength, unsigned char* signature,
                                            size_t* signatureLength);
// The message must be exactly 32 bytes.
CommUtilRetCode CommUtil_Inner_ed_verify_signature(
    int curve, const unsigned char* publicKey, size_t publicKeyLength, const unsigned char* message,
    size_t messageLength, const unsigned char* signature, size_t signatureLength);

// SM2. A null or empty user identifier means "1234567812345678".
CommUtilRetCode CommUtil_sm2_genkey(unsigned char* publicKey, size_t* publicKeyLength,
                                    unsigned char* privateKey, size_t* privateKeyLength);
CommUtilRetCode CommUtil_sm2_signature(const unsigned char* privateKey, size_t privateKeyLength,
                                       const unsigned char* userId, size_t userIdLength,
                                       const unsigned char* message, size_t messageLength,
                                       unsigned char* signature, size_t* signatureLength);
// 0 for a valid signature, COMMUTIL_CRYPTO_FINAL_FAIL for one that is not.
CommUtilRetCode CommUtil_sm2_verify_signature(const unsigned char* publicKey,
                                              size_t publicKeyLength, const unsigned char* userId,
                                              size_t userIdLength, const unsigned char* message,
                                              size_t messageLength, const unsigned char* signature,
                                              size_t signatureLength);
// Sign and verify a precomputed 32-byte digest SM3(Z || message).
CommUtilRetCode CommUtil_sm2_signature_core(const unsigned char* privateKey,
                                            size_t privateKeyLength, const unsigned char* digest,
                                            size_t digestLength, unsigned char* signature,
                                            size_t* signatureLength);
// 0 for a valid signature, COMMUTIL_CRYPTO_FAIL for one that is not.
CommUtilRetCode CommUtil_sm2_verify_signature_core(const unsigned char* publicKey,
                                                   size_t publicKeyLength,
                                                   const unsigned char* digest, size_t digestLength,
                                                   const unsigned char* signature,
                                                   size_t signatureLength);
// Ciphertext C1x || C1y || C3 || C2: 96 bytes more than the plaintext.
CommUtilRetCode CommUtil_sm2_encrypt(const unsigned char* publicKey, size_t publicKeyLength,
                                     const unsigned char* plain, size_t plainLength,
                                     unsigned char* cipher, size_t* cipherLength);
CommUtilRetCode CommUtil_sm2_decrypt(const unsigned char* privateKey, size_t privateKeyLength,
                                     const unsigned char* cipher, size_t cipherLength,
                                     unsigned char* plain, size_t* plainLength);
}

#endif
