#ifndef COSAPI_PROTOCOL_MODULEPACKET_H
#define COSAPI_PROTOCOL_MODULEPACKET_H

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// The USB module packet: EF 01 FF FF 00, a flag (bit 0: body encrypted), the
// body length b (high first), the body and the CRC-16 of the body as sent
// (high first). With a channel key the body is SM4-CBC with PKCS#7 padding.
namespace protocol {

// The packet's first four bytes; a serial reader hunts for them in the stream.
inline constexpr unsigned char kModuleSyncWord[4] = {0xEF, 0x01, 0xFF, 0xFF};
constexpr unsigned long kModulePacketOverhead = 10;
constexpr unsigned long kModuleBodyLengthOffset = 6;
constexpr unsigned long kModuleBodyOffset = 8;

// Appends the packet around `plain` to `out`, encrypting it when `crypt` is given.
COSAPI_RET modulePacketAppend(const CmdCryptParam* crypt, const Bytes& plain, Bytes& out);

// Checks a received packet of `len` bytes and gives its plain body: the body
// must fit the packet, the CRC must match, and an encrypted body needs `crypt`.
COSAPI_RET modulePacketOpen(const CmdCryptParam* crypt, const unsigned char* packet,
                            unsigned long len, Bytes& plain);

}  // namespace protocol

#endif
