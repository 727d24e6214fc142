#ifndef COSAPI_PROTOCOL_BASEAPIEX_SIMPLEDISK_H
#define COSAPI_PROTOCOL_BASEAPIEX_SIMPLEDISK_H

#include "COSAPI/protocol/BaseAPIEx.h"
#include "COSAPI/protocol/CmdControlParam.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_SimpleDisk.h"
#include "COSAPI/protocol/ProtocalParam_SimpleDisk.h"

// The disk loader's transport: vendor CDBs with an optional data phase, written with
// sendOutput and read with sendInput; no combined exchange, no retry, no lock. The
// channel and control records are ignored.
class BaseAPIEx_SimpleDisk : public BaseAPIEx {
  public:
    BaseAPIEx_SimpleDisk();
    ~BaseAPIEx_SimpleDisk() override;
    BaseAPIEx_SimpleDisk(const BaseAPIEx_SimpleDisk&) = delete;
    BaseAPIEx_SimpleDisk& operator=(const BaseAPIEx_SimpleDisk&) = delete;

    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* context,
                          const CmdCryptParam* crypt, const CmdControlParam* control,
                          ProtocalParam_SimpleDisk* param, const CmdSet* command);
    // Sends the set's record in direction 2 and takes m_length bytes (at most the work
    // buffer) into the same set.
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_SimpleDisk* param,
                         CmdSet* command);
    // Always NOT_SUPPORTED; nothing is sent.
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* context,
                           const CmdCryptParam* crypt, const CmdControlParam* control,
                           ProtocalParam_SimpleDisk* param, const CmdSet* command, CmdSet* reply);
};

#endif
