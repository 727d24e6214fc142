#ifndef COSAPI_PROTOCOL_RECVPARSER_LOCKMODULE_H
#define COSAPI_PROTOCOL_RECVPARSER_LOCKMODULE_H

#include "COSAPI/COSAPI_Ret.h"

// Confirmation code of a lock-module acknowledgement to a library code.
class RecvParser_LockModule {
  public:
    static COSAPI_RET receiveData2COSRet(unsigned char code);
};

#endif
