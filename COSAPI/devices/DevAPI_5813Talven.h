#ifndef COSAPI_DEVICES_DEVAPI_5813TALVEN_H
#define COSAPI_DEVICES_DEVAPI_5813TALVEN_H

#include "COSAPI/devices/InfoLessDevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_5813Talven.h"
#include "COSAPI/protocol/ProtocalParam_5813Talven.h"

// Device interface of the TF-card crypto device: connection set-up and the raw
// pass-through, each command under a sequence number of its own.
class DevAPI_5813Talven : public InfoLessDevAPI<BaseAPIEx_5813Talven> {
  public:
    explicit DevAPI_5813Talven(BaseAPIEx_5813Talven* transport);
    ~DevAPI_5813Talven() override = default;

    // Further arguments: command, length, reply, reply length (in and out). The reply is
    // read whatever its status; a reply buffer needs its length (else ARGUMENTBAD before
    // anything is sent), and one shorter than the reply is BUFFER_TOO_SMALL.
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;

  private:
    TalvenSequence m_sequence;
};

#endif
