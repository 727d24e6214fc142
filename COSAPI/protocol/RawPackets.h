#ifndef COSAPI_PROTOCOL_RAWPACKETS_H
#define COSAPI_PROTOCOL_RAWPACKETS_H

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/protocol/BorrowedData.h"
#include "COSAPI/protocol/CmdSet.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// Packets that an API object builds itself and a framing only seals or checks.
namespace protocol {

// Where a link puts the CRC-16 of a received module packet's body.
enum class CrcPlace {
    AfterBody,  // directly behind the body, where the packet puts it
    AtEnd,      // in the last two bytes received, whatever lies between
};

// Appends a module packet of the caller (more than its 8 header bytes) and the CRC-16
// of its body, bytes 8 on, high byte first. Shorter or missing bytes are ARGUMENTBAD.
COSAPI_RET rawModulePacket(const BorrowedData& packet, Bytes& frame);

// Appends a lock-module packet of the caller (more than 8 bytes) and the 16-bit sum of
// its bytes 6 on, high byte first. Shorter or missing bytes are ARGUMENTBAD.
COSAPI_RET rawLockPacket(const BorrowedData& packet, Bytes& frame);

// Whether a received module packet of `len` bytes holds the body that its bytes 6-7
// announce and, at `place`, the body's CRC-16; false when either lies past `len`.
bool rawModuleCrcMatches(const unsigned char* in, unsigned long len, CrcPlace place);

// A received module packet whose last two bytes are its body's CRC-16 goes to `reply`
// without them. Fewer than 11 bytes are ARGUMENTBAD; a body past the bytes or a CRC
// that does not match is RECEIVE_DATA_INVALID.
COSAPI_RET rawModuleReplyStore(const unsigned char* in, unsigned long len, CmdSet& reply);

}  // namespace protocol

#endif
