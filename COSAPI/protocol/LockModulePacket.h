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

}  // namespace protocol

#endif
