#ifndef COSAPI_PROTOCOL_CMDSET_UARTUKEYEX_H
#define COSAPI_PROTOCOL_CMDSET_UARTUKEYEX_H

#include "COSAPI/protocol/ApduCommand.h"
#include "COSAPI/protocol/CmdSet.h"

// Extended-length APDUs carried inside module packets of UART keys.
class CmdSet_UartUKeyEx : public CmdSet, public ApduCommand {
  public:
    CmdSet_UartUKeyEx() : CmdSet(CmdSetKind::UartUKeyEx) {}
    ~CmdSet_UartUKeyEx() override = default;

    virtual COSAPI_RET serialize(unsigned char* out, unsigned long* len) const;

    // Reply: SW1 high, SW2 low.
    unsigned short m_sw = 0;
};

#endif
