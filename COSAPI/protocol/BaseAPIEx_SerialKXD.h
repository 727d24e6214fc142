#ifndef COSAPI_PROTOCOL_BASEAPIEX_SERIALKXD_H
#define COSAPI_PROTOCOL_BASEAPIEX_SERIALKXD_H

#include "COSAPI/protocol/BaseAPIEx.h"
#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_SerialKXD.h"
#include "COSAPI/protocol/ProtocalParam_Serial.h"

// The text-line transport of the serial loader: one line out, then the reply line
// read byte by byte up to its line feed. It takes no lock: callers that share one
// object serialise their exchanges.
class BaseAPIEx_SerialKXD : public BaseAPIEx {
  public:
    BaseAPIEx_SerialKXD();
    ~BaseAPIEx_SerialKXD() override;

    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                          const CmdControlParam* control, ProtocalParam_SerialKXD* param,
                          const CmdSet* command);
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_SerialKXD* param,
                         CmdSet* reply);
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                           const CmdControlParam* control, ProtocalParam_SerialKXD* param,
                           const CmdSet* command, CmdSet* reply);
};

#endif
