#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_CCORECRYPTSTORE_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_CCORECRYPTSTORE_H

#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/ProtocalParam.h"

// Per-command record of the CCore block disk's transport; nothing reads it.
class ProtocalParam_CCoreCryptStore : public ProtocalParam {};

// The CCore block disk's requests travel in the control block alone: this framing frames
// no set (ARGUMENTBAD without one, CMDSET_NOT_SUPPORT with any).
class CmdProtocal_CCoreCryptStore : public CmdProtocal {
  public:
    ~CmdProtocal_CCoreCryptStore() override = default;

    COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned char* out, unsigned long* len) override;
    COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param, const unsigned char* in,
                         unsigned long len, CmdSet* reply) override;
};

#endif
