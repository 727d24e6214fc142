#ifndef COSAPI_DEVICES_CCOREAPDU_H
#define COSAPI_DEVICES_CCOREAPDU_H

#include "COSAPI/devices/KeyApdu.h"

class BaseAPIEx_CCore;

// One extended APDU to the CCore TF card, its reply data read, and its status word
// mapped to a library code; `reply` may be null.
COSAPI_RET ccoreCommand(BaseAPIEx_CCore* transport, void* dev, const _cosDeviceContext* ctx,
                        const KeyApdu& apdu, KeyReply* reply);

#endif
