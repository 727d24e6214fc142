#ifndef COSAPI_PROTOCOL_CHANNELCIPHER_H
#define COSAPI_PROTOCOL_CHANNELCIPHER_H

#include <cstddef>

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/ProtocolBytes.h"

namespace protocol {

// SM4-CBC with PKCS#7 padding under the first 16 bytes of the record's key and
// IV; every frame starts afresh from the record's IV. Cipher failures come back
// as library codes.
COSAPI_RET channelCipher(const CmdCryptParam* crypt, const unsigned char* in, size_t length,
                         bool encrypt, Bytes& out);

// AES-256-ECB without padding under the first 32 bytes of the record's key, as the
// disk sectors travel; a length that is no multiple of 16 is the cipher's failure.
COSAPI_RET sectorCipher(const CmdCryptParam* crypt, const unsigned char* in, size_t length,
                        bool encrypt, Bytes& out);

}  // namespace protocol

#endif
