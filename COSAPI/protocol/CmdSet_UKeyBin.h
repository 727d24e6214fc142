#ifndef COSAPI_PROTOCOL_CMDSET_UKEYBIN_H
#define COSAPI_PROTOCOL_CMDSET_UKEYBIN_H

#include "COSAPI/protocol/CmdSet.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// A ready-made command held in the set's own bytes.
class CmdSet_UKeyBin : public CmdSet {
  public:
    CmdSet_UKeyBin() : CmdSet(CmdSetKind::UKeyBin) {}
    ~CmdSet_UKeyBin() override = default;

    // Copies the bytes, replacing what the set held.
    COSAPI_RET compose(const unsigned char* data, unsigned long length);

    virtual COSAPI_RET serialize(unsigned char* out, unsigned long* len) const;

    protocol::Bytes m_data;
};

#endif
