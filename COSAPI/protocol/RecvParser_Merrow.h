#ifndef COSAPI_PROTOCOL_RECVPARSER_MERROW_H
#define COSAPI_PROTOCOL_RECVPARSER_MERROW_H

#include "COSAPI/COSAPI_Ret.h"

// Command and status byte of a disk reply to a library code.
class RecvParser_Merrow {
  public:
    static COSAPI_RET receiveData2COSRet(unsigned char command, unsigned char status);
};

#endif
