#ifndef COSAPI_SKF_SKFAPDU_H
#define COSAPI_SKF_SKFAPDU_H

#include "COSAPI/devices/KeyApdu.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// What every smart-key command shares: its class bytes, the limits of its length
// fields and the way handles travel.
namespace skf {

using protocol::Bytes;

constexpr unsigned char kCla = 0x80;
// Commands that carry a MAC.
constexpr unsigned char kClaMac = 0x84;
// Lc and Le are two bytes on the wire.
constexpr unsigned long kMaxFieldLength = 65535;

// Class bits of the symmetric algorithm ids: the cipher family.
constexpr unsigned int kClassSM1 = 0x100;
constexpr unsigned int kClassSSF33 = 0x200;
constexpr unsigned int kClassSM4 = 0x400;

// The digest algorithm ids.
constexpr unsigned int kHashSM3 = 1;
constexpr unsigned int kHashSHA1 = 2;
constexpr unsigned int kHashSHA256 = 4;

// A command of class 0x80 with data (case 3), with an Le (case 2), or with both (case 4).
KeyApdu carry(unsigned char ins, unsigned char p2, const unsigned char* data, unsigned long lc);
KeyApdu expect(unsigned char ins, unsigned char p2, unsigned long le);
KeyApdu carryExpect(unsigned char ins, unsigned char p2, const unsigned char* data,
                    unsigned long lc, unsigned long le);

// Data or an Le that its two-byte field cannot hold: DATA_LEN_ERROR.
COSAPI_RET checkLengths(const KeyApdu& apdu);

// A handle, big-endian, at the end of `data`.
void appendHandle(Bytes& data, unsigned short handle);
// The low 32 bits of `length`, big-endian, then the bytes.
void appendCounted(Bytes& data, const unsigned char* bytes, unsigned long length);
// The application handle, then `tail` unchanged.
Bytes applicationData(unsigned short app, const unsigned char* tail = nullptr,
                      unsigned long length = 0);
// The two handles, the application's first: the start of every container command.
Bytes containerData(unsigned short app, unsigned short container);

}  // namespace skf

#endif
