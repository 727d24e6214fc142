/*
 * Joins two bytes from OpenSSL's random generator, high byte first, into a sequence number.
 */
#include "COSAPI/protocol/ProtocalParam_5813Talven.h"

#include <openssl/rand.h>

uint16_t ProtocalParam_5813Talven::randomSequence() {
    unsigned char bytes[2] = {0, 0};
    RAND_bytes(bytes, sizeof(bytes));
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}
