#ifndef COSAPI_PROTOCOL_CMDSET_UKEY_H
#define COSAPI_PROTOCOL_CMDSET_UKEY_H

#include "COSAPI/protocol/ApduCommand.h"
#include "COSAPI/protocol/CmdSet.h"

// Short APDUs: one-byte Lc and Le.
class CmdSet_UKey : public CmdSet, public ApduCommand {
  public:
    CmdSet_UKey() : CmdSet(CmdSetKind::UKey) {}
    ~CmdSet_UKey() override = default;

    COSAPI_RET serialize(unsigned char* out, unsigned long* len) const;

    // Reply: SW1 high, SW2 low.
    unsigned short m_sw = 0;
};

#endif
