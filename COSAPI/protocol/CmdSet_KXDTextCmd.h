#ifndef COSAPI_PROTOCOL_CMDSET_KXDTEXTCMD_H
#define COSAPI_PROTOCOL_CMDSET_KXDTEXTCMD_H

#include "COSAPI/protocol/BorrowedData.h"
#include "COSAPI/protocol/CmdSet.h"

// A text command of the KXD serial modules.
class CmdSet_KXDTextCmd : public CmdSet, public BorrowedData {
  public:
    CmdSet_KXDTextCmd() : CmdSet(CmdSetKind::KXDTextCmd) {}
    ~CmdSet_KXDTextCmd() override = default;

    // Reply: the status word.
    unsigned short m_sw = 0;
};

#endif
