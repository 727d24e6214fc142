#ifndef COSAPI_PROTOCOL_CMDSET_UKEYEX_H
#define COSAPI_PROTOCOL_CMDSET_UKEYEX_H

#include "COSAPI/protocol/ApduCommand.h"
#include "COSAPI/protocol/CmdSet.h"

// Extended-length APDUs: a 0x00 marker, then two-byte Lc and Le, high byte first.
class CmdSet_UKeyEx : public CmdSet, public ApduCommand {
  public:
    CmdSet_UKeyEx() : CmdSet(CmdSetKind::UKeyEx) {}
    ~CmdSet_UKeyEx() override = default;

    virtual COSAPI_RET serialize(unsigned char* out, unsigned long* len) const;

    // Reply: SW1 high, SW2 low.
    unsigned short m_sw = 0;
};

#endif
