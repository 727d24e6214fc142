#ifndef COSAPI_PROTOCOL_LOCKMODULEPACKET_H
#define COSAPI_PROTOCOL_LOCKMODULEPACKET_H

#include <cstdint>

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/protocol/CmdSet_LockModule.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// The fingerprint lock-module packet: EF 01, a 4-byte address, the package
// identifier, L = content length + 2 (high first), the content and a 16-bit
// additive checksum over identifier, length and content (high first).
namespace protocol {

constexpr unsigned long kLockHeaderLen = 9;  // up to and including L

// Builds the packet of `package`; a package type outside 1 to 4 is NOT_SUPPORTED.
COSAPI_RET lockPacketBuild(const CmdSet_LockModule& package, Bytes& out);

// Appends the checksum of a caller-built packet (identifier onwards) to `packet`.
void lockPacketSeal(Bytes& packet);

// Checks the checksum of the packet at `in` against the bytes received: L must
// leave room for the checksum and the packet must lie within `len` bytes.
// RECEIVE_DATA_INVALID otherwise.
COSAPI_RET lockPacketCheck(const unsigned char* in, unsigned long len);

// Checks header, checksum and identifier and fills `reply` from the packet.
COSAPI_RET lockPacketParse(const unsigned char* in, unsigned long len, CmdSet_LockModule* reply);

// A module command carried in a lock-module packet: EF 01, address FF FF 00 00,
// identifier 00, L = content length + 2, the content (command byte and data, or
// status byte and reply data) and the CRC-16 of the content in the checksum's place.
COSAPI_RET lockModuleCommandBuild(unsigned char command, const unsigned char* data,
                                  unsigned long length, Bytes& out);

// Checks a received module reply of that shape against the bytes received and
// points `body` at its content: the status byte, then the reply data.
COSAPI_RET lockModuleReplyOpen(const unsigned char* in, unsigned long len,
                               const unsigned char** body, unsigned long* bodyLen);

// The size 9 + L of the packet at `in`, when the header and all of it lie within
// `len` bytes; RECEIVE_DATA_INVALID otherwise.
COSAPI_RET lockPacketSize(const unsigned char* in, unsigned long len, unsigned long* size);

}  // namespace protocol

#endif
