#ifndef COSAPI_DEVICEIO_COMMUTILITY_COMMUTIL_RSA_H
#define COSAPI_DEVICEIO_COMMUTILITY_COMMUTIL_RSA_H

#include <cstddef>

#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"

// RSA with keys as big-endian byte strings: the modulus n and, for private
// operations, the private exponent d of the same length, a nonzero multiple of
// 128 bytes. The public exponent is always 65537. Block size k = modulus bytes.
extern "C" {

// PKCS #1 v1.5 signature over SHA-256(message); `*signatureLength` becomes k.
// A short buffer gives COMMUTIL_BUFFER_TOO_SMALL with the length unchanged.
CommUtilRetCode CommUtil_rsa_private_sig(const unsigned char* modulus, size_t modulusLength,
                                         const unsigned char* privateExponent,
                                         size_t privateExponentLength, const unsigned char* message,
                                         size_t messageLength, unsigned char* signature,
                                         size_t* signatureLength);
// 0 for a valid signature, else COMMUTIL_CRYPTO_FAIL.
CommUtilRetCode CommUtil_rsa_public_verify(const unsigned char* modulus, size_t modulusLength,
                                           const unsigned char* message, size_t messageLength,
                                           const unsigned char* signature, size_t signatureLength);

// Block-wise encryption: blocks of k bytes without padding (the input must be
// a multiple of k), of up to k - 11 bytes with PKCS #1 v1.5 padding; every
// output block has k bytes. A null `out` asks for the length; a short one
// gives the needed length and COMMUTIL_BUFFER_TOO_SMALL.
CommUtilRetCode CommUtil_rsa_public_encrypt(const unsigned char* modulus, size_t modulusLength,
                                            const unsigned char* in, size_t inLength,
                                            unsigned char* out, size_t* outLength);
CommUtilRetCode CommUtil_rsa_public_encrypt_padding(const unsigned char* modulus,
                                                    size_t modulusLength, const unsigned char* in,
                                                    size_t inLength, unsigned char* out,
                                                    size_t* outLength);
// Block-wise decryption of k-byte blocks; same length rules as encryption.
CommUtilRetCode CommUtil_rsa_private_decrypt(const unsigned char* modulus, size_t modulusLength,
                                             const unsigned char* privateExponent,
                                             size_t privateExponentLength, const unsigned char* in,
                                             size_t inLength, unsigned char* out,
                                             size_t* outLength);
CommUtilRetCode CommUtil_rsa_private_decrypt_padding(const unsigned char* modulus,
                                                     size_t modulusLength,
                                                     const unsigned char* privateExponent,
                                                     size_t privateExponentLength,
                                                     const unsigned char* in, size_t inLength,
                                                     unsigned char* out, size_t* outLength);

// The same with the padding type first: 1 (PKCS #1 v1.5) or 3 (none).
CommUtilRetCode CommUtil_Inner_rsa_public_encrypt(int padding, const unsigned char* modulus,
                                                  size_t modulusLength, const unsigned char* in,
                                                  size_t inLength, unsigned char* out,
                                                  size_t* outLength);
CommUtilRetCode CommUtil_Inner_rsa_private_decrypt(int padding, const unsigned char* modulus,
                                                   size_t modulusLength,
                                                   const unsigned char* privateExponent,
                                                   size_t privateExponentLength,
                                                   const unsigned char* in, size_t inLength,
                                                   unsigned char* out, size_t* outLength);
}

#endif
