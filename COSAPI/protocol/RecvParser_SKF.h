#ifndef COSAPI_PROTOCOL_RECVPARSER_SKF_H
#define COSAPI_PROTOCOL_RECVPARSER_SKF_H

#include "COSAPI/COSAPI_Ret.h"

// Status words of smart-key APDU replies, and the fingerprint states they carry,
// to library codes.
class RecvParser_SKF {
  public:
    // `sw`: SW1 in the high byte.
    static COSAPI_RET receiveData2COSRet(unsigned short sw);
    // The fingerprint state in SW2 of a 6Fxx word.
    static COSAPI_RET fpState2COSRet(unsigned char state);

  private:
    static COSAPI_RET sw69(unsigned char sw2);
    static COSAPI_RET sw6A(unsigned char sw2);
    static COSAPI_RET sw6B(unsigned char sw2);
    static COSAPI_RET sw6E(unsigned char sw2);
};

#endif
