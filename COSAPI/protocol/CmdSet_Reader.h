#ifndef COSAPI_PROTOCOL_CMDSET_READER_H
#define COSAPI_PROTOCOL_CMDSET_READER_H

#include "COSAPI/protocol/CmdSet.h"

// A reader command: three header bytes and data; the reply ends with a status word.
class CmdSet_Reader : public CmdSet {
  public:
    CmdSet_Reader() : CmdSet(CmdSetKind::Reader) {}
    ~CmdSet_Reader() override = default;

    // Borrows the bytes until the exchange is over.
    COSAPI_RET compose(unsigned char header0, unsigned char header1, unsigned char header2,
                       const unsigned char* data, unsigned long length);

    unsigned char m_header[3] = {};
    const unsigned char* m_data = nullptr;
    unsigned long m_dataLen = 0;

    // Reply: the last two reply bytes, the first one high.
    unsigned short m_sw = 0;
};

#endif
