#ifndef COSAPI_PROTOCOL_RECVPARSER_SIMPLEST_H
#define COSAPI_PROTOCOL_RECVPARSER_SIMPLEST_H

#include "COSAPI/COSAPI_Ret.h"

// Status byte of a bridge reply to a library code.
class RecvParser_Simplest {
  public:
    static COSAPI_RET receiveData2COSRet(unsigned char status);
};

#endif
