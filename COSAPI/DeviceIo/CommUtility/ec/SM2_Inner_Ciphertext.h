#ifndef COSAPI_DEVICEIO_COMMUTILITY_EC_SM2_INNER_CIPHERTEXT_H
#define COSAPI_DEVICEIO_COMMUTILITY_EC_SM2_INNER_CIPHERTEXT_H

#include <openssl/asn1.h>
#include <openssl/bn.h>

// The DER record of an SM2 ciphertext (SM2Cipher of GM/T 0009):
// SEQUENCE { C1x INTEGER, C1y INTEGER, C3 OCTET STRING, C2 OCTET STRING }.
struct SM2_Inner_Ciphertext_st {
    BIGNUM* C1x;
    BIGNUM* C1y;
    ASN1_OCTET_STRING* C3;
    ASN1_OCTET_STRING* C2;
};
typedef struct SM2_Inner_Ciphertext_st SM2_Inner_Ciphertext;

extern "C" {
DECLARE_ASN1_FUNCTIONS(SM2_Inner_Ciphertext)
}

#endif
