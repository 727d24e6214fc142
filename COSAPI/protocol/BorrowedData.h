#ifndef COSAPI_PROTOCOL_BORROWEDDATA_H
#define COSAPI_PROTOCOL_BORROWEDDATA_H

#include "COSAPI/COSAPI_Ret.h"

// Data fields of the stream command sets: the caller's bytes, borrowed until
// the exchange is over.
class BorrowedData {
  public:
    // A nonzero length without data is ARGUMENTBAD; no data with length 0 is accepted.
    COSAPI_RET compose(const unsigned char* data, unsigned long length);

    const unsigned char* m_data = nullptr;
    unsigned long m_dataLen = 0;

  protected:
    BorrowedData() = default;
    ~BorrowedData() = default;
};

#endif
