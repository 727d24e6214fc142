/*
 * Has OpenSSL's ASN.1 macros generate the allocation, release, DER encoding and DER decoding
 * functions of the record; the order of the template entries is the order on the wire.
 */
#include "COSAPI/DeviceIo/CommUtility/ec/SM2_Inner_Ciphertext.h"

#include <openssl/asn1t.h>

extern "C" {

ASN1_SEQUENCE(SM2_Inner_Ciphertext) =
    {
        ASN1_SIMPLE(SM2_Inner_Ciphertext, C1x, BIGNUM),
        ASN1_SIMPLE(SM2_Inner_Ciphertext, C1y, BIGNUM),
        ASN1_SIMPLE(SM2_Inner_Ciphertext, C3, ASN1_OCTET_STRING),
        ASN1_SIMPLE(SM2_Inner_Ciphertext, C2, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(SM2_Inner_Ciphertext)

        IMPLEMENT_ASN1_FUNCTIONS(SM2_Inner_Ciphertext)
}
