#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_CCORE_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_CCORE_H

#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/ProtocalParam.h"

// Per-command record of the CCore TF card's transport; the framing reads nothing from it.
class ProtocalParam_CCore : public ProtocalParam {};

// The CCore TF card takes its APDUs and byte streams as they stand; an APDU's reply
// ends with its status word.
class CmdProtocal_CCore : public CmdProtocal {
  public:
    ~CmdProtocal_CCore() override = default;

    COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned char* out, unsigned long* len) override;
    COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const unsigned char* in,
                         unsigned long len, CmdSet* reply) override;
};

#endif
