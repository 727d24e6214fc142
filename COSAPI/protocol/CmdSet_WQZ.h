#ifndef COSAPI_PROTOCOL_CMDSET_WQZ_H
#define COSAPI_PROTOCOL_CMDSET_WQZ_H

#include "COSAPI/protocol/CmdSet.h"

// A simple-disk command: command byte and two data parts.
class CmdSet_WQZ : public CmdSet {
  public:
    CmdSet_WQZ() : CmdSet(CmdSetKind::WQZ) {}
    ~CmdSet_WQZ() override = default;

    // Borrows both parts until the exchange is over.
    COSAPI_RET compose(unsigned char command, const unsigned char* first, unsigned long firstLength,
                       const unsigned char* second, unsigned long secondLength);

    unsigned char m_cmd = 0;
    const unsigned char* m_data1 = nullptr;
    unsigned long m_data1Len = 0;
    const unsigned char* m_data2 = nullptr;
    unsigned long m_data2Len = 0;
};

#endif
