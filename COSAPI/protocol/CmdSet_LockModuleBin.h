#ifndef COSAPI_PROTOCOL_CMDSET_LOCKMODULEBIN_H
#define COSAPI_PROTOCOL_CMDSET_LOCKMODULEBIN_H

#include "COSAPI/protocol/BorrowedData.h"
#include "COSAPI/protocol/CmdSet.h"

// A lock-module packet built by the caller, sent with its checksum added.
class CmdSet_LockModuleBin : public CmdSet, public BorrowedData {
  public:
    CmdSet_LockModuleBin() : CmdSet(CmdSetKind::LockModuleBin) {}
    ~CmdSet_LockModuleBin() override = default;
};

#endif
