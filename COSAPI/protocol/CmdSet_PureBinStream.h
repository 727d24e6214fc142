#ifndef COSAPI_PROTOCOL_CMDSET_PUREBINSTREAM_H
#define COSAPI_PROTOCOL_CMDSET_PUREBINSTREAM_H

#include "COSAPI/protocol/BorrowedData.h"
#include "COSAPI/protocol/CmdSet.h"

// A byte stream sent as it stands, without any envelope.
class CmdSet_PureBinStream : public CmdSet, public BorrowedData {
  public:
    CmdSet_PureBinStream() : CmdSet(CmdSetKind::PureBinStream) {}
    ~CmdSet_PureBinStream() override = default;
};

#endif
