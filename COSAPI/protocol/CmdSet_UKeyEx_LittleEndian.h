#ifndef COSAPI_PROTOCOL_CMDSET_UKEYEX_LITTLEENDIAN_H
#define COSAPI_PROTOCOL_CMDSET_UKEYEX_LITTLEENDIAN_H

#include "COSAPI/protocol/ApduCommand.h"
#include "COSAPI/protocol/CmdSet.h"

// APDUs with a 0x00 marker and two-byte Lc and Le, low byte first.
class CmdSet_UKeyEx_LittleEndian : public CmdSet, public ApduCommand {
  public:
    CmdSet_UKeyEx_LittleEndian() : CmdSet(CmdSetKind::UKeyEx_LittleEndian) {}
    ~CmdSet_UKeyEx_LittleEndian() override = default;

    virtual COSAPI_RET serialize(unsigned char* out, unsigned long* len) const;

    // Reply: SW1 high, SW2 low.
    unsigned short m_sw = 0;
};

#endif
