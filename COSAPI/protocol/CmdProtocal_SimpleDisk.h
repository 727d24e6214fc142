#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_SIMPLEDISK_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_SIMPLEDISK_H

#include "COSAPI/protocol/CmdProtocal.h"

// The disk loader's records: the command travels in a vendor CDB (FC, the command
// byte and, when given, the first data part zero-padded to 14 bytes), the second data
// part forms the data phase. No sector frame, no channel key; replies are taken as
// they come. Only "CMDSET_WQZ" sets.
class CmdProtocal_SimpleDisk : public CmdProtocal {
  public:
    static constexpr unsigned long kMaxFirstPart = 14;

    COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned char* out, unsigned long* len) override;
    COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const unsigned char* in,
                         unsigned long len, CmdSet* reply) override;
};

#endif
