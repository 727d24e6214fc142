#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_SERIALKXD_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_SERIALKXD_H

#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/CmdSet_KXDBinCmd.h"
#include "COSAPI/protocol/CmdSet_KXDTextCmd.h"
#include "COSAPI/protocol/ProtocalParam_Serial.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// The text lines of the serial loader: a command is U, text or upper-case hex, and a
// line feed; a reply is U, the hex of the reply data and status word, and a line feed.
class CmdProtocal_SerialKXD : public CmdProtocal {
  public:
    ~CmdProtocal_SerialKXD() override = default;

    COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned char* out, unsigned long* len) override;
    COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const unsigned char* in,
                         unsigned long len, CmdSet* reply) override;

  private:
    using Bytes = protocol::Bytes;

    COSAPI_RET wrapCmd_KXDTextCmd(const CmdSet_KXDTextCmd& command, Bytes& frame);
    COSAPI_RET wrapCmd_KXDBinCmd(const CmdSet_KXDBinCmd& command, Bytes& frame);
    COSAPI_RET unwrapCmd_KXDTextCmd(const unsigned char* in, unsigned long len,
                                    CmdSet_KXDTextCmd& reply);
    COSAPI_RET unwrapCmd_KXDBinCmd(const unsigned char* in, unsigned long len,
                                   CmdSet_KXDBinCmd& reply);
};

#endif
