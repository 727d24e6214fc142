#ifndef COSAPI_PROTOCOL_RECVPARSER_SMODULE_H
#define COSAPI_PROTOCOL_RECVPARSER_SMODULE_H

#include "COSAPI/COSAPI_Ret.h"

// Status byte of a fingerprint-module reply to a library code.
class RecvParser_SModule {
  public:
    static COSAPI_RET receiveData2COSRet(unsigned char status);
};

#endif
