#ifndef COSAPI_MANAGEMENT_WBFMODULECOMMAND_H
#define COSAPI_MANAGEMENT_WBFMODULECOMMAND_H

#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/CmdSet_SModule.h"

// The one exchange shape that the device and test APIs of the USB modules share:
// one module command through the transport, the reply's status mapped.
namespace wbf_module {

// Sends `command` with its data (encrypted when `crypt` is given) and reads the reply
// into `reply`. A transport failure comes back as it is; otherwise the module status,
// mapped to a library code.
COSAPI_RET runCommand(BaseAPIEx_WBFKey& transport, void* device, const _cosDeviceContext* ctx,
                      const CmdCryptParam* crypt, unsigned char command, const unsigned char* data,
                      unsigned long length, CmdSet_SModule& reply);

// Hands a reply's data to the caller: a null `out` only reports the length; a shorter
// buffer is BUFFER_TOO_SMALL and leaves *length as it was.
COSAPI_RET copyReply(const CmdSet& reply, unsigned char* out, unsigned long* length);

}  // namespace wbf_module

#endif
