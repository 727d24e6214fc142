#ifndef COSAPI_PROTOCOL_CMDSET_SMODULEBIN_H
#define COSAPI_PROTOCOL_CMDSET_SMODULEBIN_H

#include "COSAPI/protocol/BorrowedData.h"
#include "COSAPI/protocol/CmdSet.h"

// A module packet built by the caller, sent with its CRC added.
class CmdSet_SModuleBin : public CmdSet, public BorrowedData {
  public:
    CmdSet_SModuleBin() : CmdSet(CmdSetKind::SModuleBin) {}
    ~CmdSet_SModuleBin() override = default;
};

#endif
