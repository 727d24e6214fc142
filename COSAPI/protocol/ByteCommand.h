#ifndef COSAPI_PROTOCOL_BYTECOMMAND_H
#define COSAPI_PROTOCOL_BYTECOMMAND_H

#include "COSAPI/COSAPI_Ret.h"

// Command fields of the sets made of a command byte and data; the data is
// borrowed until the exchange is over.
class ByteCommand {
  public:
    // Data and length must both be given or both be absent (ARGUMENTBAD otherwise).
    COSAPI_RET compose(unsigned char command, const unsigned char* data, unsigned long length);

    unsigned char m_cmd = 0;
    const unsigned char* m_data = nullptr;
    unsigned long m_dataLen = 0;

  protected:
    ByteCommand() = default;
    ~ByteCommand() = default;
};

#endif
