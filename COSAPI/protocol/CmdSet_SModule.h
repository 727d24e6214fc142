#ifndef COSAPI_PROTOCOL_CMDSET_SMODULE_H
#define COSAPI_PROTOCOL_CMDSET_SMODULE_H

#include "COSAPI/protocol/ByteCommand.h"
#include "COSAPI/protocol/CmdSet.h"

// A fingerprint-module command: command byte and data; the reply carries a status byte.
class CmdSet_SModule : public CmdSet, public ByteCommand {
  public:
    CmdSet_SModule() : CmdSet(CmdSetKind::SModule) {}
    ~CmdSet_SModule() override = default;

    // Reply: the first byte of the reply body.
    unsigned char m_status = 0;
};

#endif
