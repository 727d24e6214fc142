#ifndef COSAPI_PROTOCOL_MODULEREPLY_H
#define COSAPI_PROTOCOL_MODULEREPLY_H

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/ProtocolBytes.h"
#include "COSAPI/protocol/RawPackets.h"

// A module's reply packet as the links without the USB prefix deliver it.
namespace protocol {

// The plain body (status byte, then data) of a reply of `len` bytes: at least 11 bytes,
// the body within them and its CRC-16 at `place` (else RECEIVE_DATA_INVALID); a body
// flagged as encrypted is deciphered under `crypt` (none: ARGUMENTBAD).
COSAPI_RET moduleReplyOpen(const CmdCryptParam* crypt, const unsigned char* in, unsigned long len,
                           CrcPlace place, Bytes& plain);

// The status byte and the data of a plain body into the reply set; a body without a
// status byte is RECEIVE_DATA_INVALID.
COSAPI_RET moduleReplyStore(const Bytes& plain, CmdSet_SModule& reply);

}  // namespace protocol

#endif
