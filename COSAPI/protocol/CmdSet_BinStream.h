#ifndef COSAPI_PROTOCOL_CMDSET_BINSTREAM_H
#define COSAPI_PROTOCOL_CMDSET_BINSTREAM_H

#include "COSAPI/protocol/BorrowedData.h"
#include "COSAPI/protocol/CmdSet.h"

// A byte stream sent inside the framing's envelope.
class CmdSet_BinStream : public CmdSet, public BorrowedData {
  public:
    CmdSet_BinStream() : CmdSet(CmdSetKind::BinStream) {}
    ~CmdSet_BinStream() override = default;
};

#endif
