#ifndef COSAPI_PROTOCOL_CMDSET_MERROW_H
#define COSAPI_PROTOCOL_CMDSET_MERROW_H

#include "COSAPI/protocol/ByteCommand.h"
#include "COSAPI/protocol/CmdSet.h"

// A disk command: command byte and data. A reply stores its own command byte
// in m_cmd, next to its status byte.
class CmdSet_Merrow : public CmdSet, public ByteCommand {
  public:
    CmdSet_Merrow() : CmdSet(CmdSetKind::Merrow) {}
    ~CmdSet_Merrow() override = default;

    unsigned char m_status = 0;
};

#endif
