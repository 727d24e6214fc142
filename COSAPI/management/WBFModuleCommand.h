#ifndef COSAPI_MANAGEMENT_WBFMODULECOMMAND_H
#define COSAPI_MANAGEMENT_WBFMODULECOMMAND_H

#include <cstdarg>

#include "COSAPI/COSAPI.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/CmdSet_SModule.h"

// The one exchange shape that the device and test APIs of the USB modules share:
// one module command through the transport, the reply's status mapped.
namespace wbf_module {

// Sends `command` (encrypted when `crypt` is given) and reads the reply into `reply`,
// emptied first; the transport's result as it is.
COSAPI_RET exchange(BaseAPIEx_WBFKey& transport, void* device, const _cosDeviceContext* ctx,
                    const CmdCryptParam* crypt, const CmdSet& command, CmdSet& reply);

// Sends `command` with its data (encrypted when `crypt` is given) and reads the reply
// into `reply`. A transport failure comes back as it is; otherwise the module status,
// mapped to a library code.
COSAPI_RET runCommand(BaseAPIEx_WBFKey& transport, void* device, const _cosDeviceContext* ctx,
                      const CmdCryptParam* crypt, unsigned char command, const unsigned char* data,
                      unsigned long length, CmdSet_SModule& reply);

// Hands a reply's data to the caller: a null `out` only reports the length; a shorter
// buffer is BUFFER_TOO_SMALL and leaves *length as it was.
COSAPI_RET copyReply(const CmdSet& reply, unsigned char* out, unsigned long* length);

// The further arguments of the raw pass-through operations of the loaders: command,
// length, reply buffer and reply length (in and out).
struct PassArgs {
    const unsigned char* data;
    unsigned long length;
    unsigned char* out;
    unsigned long* outLength;

    explicit PassArgs(va_list args)
        : data(va_arg(args, const unsigned char*)),
          length(va_arg(args, unsigned long)),
          out(va_arg(args, unsigned char*)),
          outLength(va_arg(args, unsigned long*)) {}
};

// The first further arguments of a firmware download or update: image, length,
// progress callback and user value. Read through a pointer, so the caller can read
// what follows from the same list.
struct FirmwareArgs {
    const unsigned char* image;
    unsigned long length;
    COSAPI_ProgressCallback progress;
    void* user;

    explicit FirmwareArgs(va_list* args)
        : image(va_arg(*args, const unsigned char*)),
          length(va_arg(*args, unsigned long)),
          progress(va_arg(*args, COSAPI_ProgressCallback)),
          user(va_arg(*args, void*)) {}
};

// Sends the caller's bytes as a `Set` in plain and hands the raw reply out as
// copyReply does.
template <class Set>
COSAPI_RET rawExchange(BaseAPIEx_WBFKey& transport, void* device, const _cosDeviceContext* ctx,
                       const unsigned char* data, unsigned long length, unsigned char* out,
                       unsigned long* outLength);

// rawExchange of the further arguments; a missing transport, command or reply length
// is BASEAPI_INVALID.
template <class Set>
COSAPI_RET passThrough(BaseAPIEx_WBFKey* transport, void* device, const _cosDeviceContext* ctx,
                       const PassArgs& args);

// offset / length * 100 in double precision, truncated and capped at 100; length > 0.
unsigned long percentOf(unsigned long offset, unsigned long length);
// Tells `progress`, when given, how far a firmware transfer has come.
void reportProgress(COSAPI_ProgressCallback progress, void* user, unsigned long percent);

}  // namespace wbf_module

#endif
