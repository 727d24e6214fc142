#ifndef COSAPI_PROTOCOL_CMDSET_UKEYEX2_H
#define COSAPI_PROTOCOL_CMDSET_UKEYEX2_H

#include "COSAPI/protocol/ApduCommand.h"
#include "COSAPI/protocol/CmdSet.h"

// APDUs with two-byte Lc and Le, high byte first, and no 0x00 marker.
class CmdSet_UKeyEx2 : public CmdSet, public ApduCommand {
  public:
    CmdSet_UKeyEx2() : CmdSet(CmdSetKind::UKeyEx2) {}
    ~CmdSet_UKeyEx2() override = default;

    virtual COSAPI_RET serialize(unsigned char* out, unsigned long* len) const;

    // Reply: SW1 high, SW2 low.
    unsigned short m_sw = 0;
};

#endif
