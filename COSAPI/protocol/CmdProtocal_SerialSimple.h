#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_SERIALSIMPLE_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_SERIALSIMPLE_H

#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/ProtocalParam_Serial.h"

// Raw bytes on a serial line: a byte stream goes out and comes back as it stands.
class CmdProtocal_SerialSimple : public CmdProtocal {
  public:
    ~CmdProtocal_SerialSimple() override = default;

    COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned char* out, unsigned long* len) override;
    COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const unsigned char* in,
                         unsigned long len, CmdSet* reply) override;
};

#endif
