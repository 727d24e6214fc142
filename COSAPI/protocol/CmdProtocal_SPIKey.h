#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_SPIKEY_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_SPIKEY_H

#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/ProtocalParam_SPIKey.h"

// The packets of the SPI key: the record's prefix, the body length (2 bytes, high
// first) and the body, an extended APDU or raw bytes; an APDU's reply body ends with
// its status word. Both sets need a ProtocalParam_SPIKey; the channel key is not used.
class CmdProtocal_SPIKey : public CmdProtocal {
  public:
    static constexpr unsigned long kLengthLen = 2;

    ~CmdProtocal_SPIKey() override = default;

    COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned char* out, unsigned long* len) override;
    COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const unsigned char* in,
                         unsigned long len, CmdSet* reply) override;
};

#endif
