#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_5813TALVEN_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_5813TALVEN_H

#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/ProtocalParam_5813Talven.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// The block frames of the TF-card crypto device: a 12-byte header (magic, sequence,
// kind or card status, payload length, checksum) and the payload; a command is
// zero-filled to whole 8,192-byte blocks. Both sets need a ProtocalParam_5813Talven.
class CmdProtocal_5813Talven : public CmdProtocal {
  public:
    static constexpr unsigned long kHeaderLen = 12;
    static constexpr unsigned long kBlockSize = 8192;

    ~CmdProtocal_5813Talven() override = default;

    COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned char* out, unsigned long* len) override;
    COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const unsigned char* in,
                         unsigned long len, CmdSet* reply) override;

    // The ones' complement of the 32-bit sum of the bytes; with `skip` the bytes at
    // offsets 10 and 11 (the frame's checksum) are left out. Frames keep the low 16 bits.
    static uint32_t calc_checksum(const unsigned char* data, unsigned long length, bool skip);
    static uint32_t calc_checksum(const protocol::Bytes& data, bool skip);

    // True when `in` opens with the reply magic.
    static bool isReply(const unsigned char* in, unsigned long len);
    // True when `in` opens with the command magic.
    static bool isCommand(const unsigned char* in, unsigned long len);
    // True when the reply `in` carries a header whose sequence number is not `sequence`:
    // the card echoes each command's number, so it answers another command.
    static bool answersAnother(const unsigned char* in, unsigned long len, uint16_t sequence);
};

#endif
