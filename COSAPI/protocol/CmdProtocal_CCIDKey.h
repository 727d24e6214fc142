#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_CCIDKEY_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_CCIDKEY_H

#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_UKey.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/ProtocalParam.h"

// Per-command record of the card-reader transport; the APDU sets require one.
class ProtocalParam_CCIDKey : public ProtocalParam {};

// The reader carries whole APDUs, so commands go out as they stand and an APDU's reply
// is its data followed by the status word. Nothing is encrypted.
class CmdProtocal_CCIDKey : public CmdProtocal {
  public:
    ~CmdProtocal_CCIDKey() override = default;

    COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned char* out, unsigned long* len) override;
    COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const unsigned char* in,
                         unsigned long len, CmdSet* reply) override;
};

#endif
