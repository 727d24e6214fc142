#ifndef COSAPI_PROTOCOL_CMDSET_KXDBINCMD_H
#define COSAPI_PROTOCOL_CMDSET_KXDBINCMD_H

#include "COSAPI/protocol/BorrowedData.h"
#include "COSAPI/protocol/CmdSet.h"

// A binary command of the KXD serial modules.
class CmdSet_KXDBinCmd : public CmdSet, public BorrowedData {
  public:
    CmdSet_KXDBinCmd() : CmdSet(CmdSetKind::KXDBinCmd) {}
    ~CmdSet_KXDBinCmd() override = default;

    // Reply: the status word.
    unsigned short m_sw = 0;
};

#endif
