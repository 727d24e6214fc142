#ifndef COSAPI_PROTOCOL_WBFMODULECOMMAND_H
#define COSAPI_PROTOCOL_WBFMODULECOMMAND_H

#include <cstdarg>
#include <vector>

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/RecvParser_SModule.h"

// The one exchange shape that the device and test APIs of the USB modules share:
// one module command through the transport, the reply's status mapped.
namespace wbf_module {

// Sends `command` with its data (encrypted when `crypt` is given) through any module
// transport, with `param` as the framing parameter (a pointer or null), and reads the
// reply into `reply`. A transport failure comes back as it is; otherwise the module
// status, mapped to a library code.
template <class Transport, class Param>
COSAPI_RET runCommandOn(Transport& transport, Param param, void* device,
                        const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                        unsigned char command, const unsigned char* data, unsigned long length,
                        CmdSet_SModule& reply) {
    CmdSet_SModule out;
    COSAPI_RET ret = out.compose(command, data, length);
    if (ret == cosret::OK) {
        ret = reply.resetInData();
    }
    if (ret == cosret::OK) {
        ret = transport.sendCommand(device, ctx, crypt, nullptr, param, &out, &reply);
    }
    return ret != cosret::OK ? ret : RecvParser_SModule::receiveData2COSRet(reply.m_status);
}

// Sends `command` (encrypted when `crypt` is given) and reads the reply into `reply`,
// emptied first; the transport's result as it is.
COSAPI_RET exchange(BaseAPIEx_WBFKey& transport, void* device, const _cosDeviceContext* ctx,
                    const CmdCryptParam* crypt, const CmdSet& command, CmdSet& reply);

// runCommandOn with the USB module framing.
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

// The further arguments of a switch to the loader: two caller values that are not read,
// then the form.
struct LoaderArgs {
    int form = 0;

    explicit LoaderArgs(va_list args) {
        static_cast<void>(va_arg(args, unsigned long));
        static_cast<void>(va_arg(args, unsigned long));
        form = va_arg(args, int);
    }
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

// The update operation of a loader API: reads the firmware arguments and the update
// type that follow in `args`; type 1 runs the API's updateFPModuleCOS, any other type
// is ARGUMENTBAD.
template <class Api>
COSAPI_RET loaderUpdate(Api& api, void* device, const _cosDeviceContext* ctx, va_list* args) {
    constexpr int kUpdateTypeLoader = 1;
    const FirmwareArgs firmware(args);
    const int type = va_arg(*args, int);
    if (type != kUpdateTypeLoader) {
        return cosret::ARGUMENTBAD;
    }
    return api.updateFPModuleCOS(device, ctx, firmware.image, firmware.length, firmware.progress,
                                 firmware.user);
}

// What every pass-through checks before it looks at the command-set type: a missing
// transport, command or reply length is BASEAPI_INVALID.
COSAPI_RET passThroughReady(const void* transport, const PassArgs& args);

// Composes a `Set` of the data, empties `reply` and sends the one for the other on the
// transport; the transport's result as it is.
template <class Set, class Transport, class Param>
COSAPI_RET exchangeSetOn(Transport& transport, Param param, void* device,
                         const _cosDeviceContext* ctx, const unsigned char* data,
                         unsigned long length, Set* reply, const CmdCryptParam* crypt = nullptr) {
    Set command;
    COSAPI_RET ret = command.compose(data, length);
    if (ret == cosret::OK) {
        ret = reply->resetInData();
    }
    if (ret == cosret::OK) {
        ret = transport.sendCommand(device, ctx, crypt, nullptr, param, &command, reply);
    }
    return ret;
}

// Sends the caller's bytes as a `Set` through any transport, with `param` as the
// framing parameter (a pointer or null), in plain unless `crypt` gives the channel
// parameter, and hands the raw reply out as copyReply does.
template <class Set, class Transport, class Param>
COSAPI_RET rawExchangeOn(Transport& transport, Param param, void* device,
                         const _cosDeviceContext* ctx, const unsigned char* data,
                         unsigned long length, unsigned char* out, unsigned long* outLength,
                         const CmdCryptParam* crypt = nullptr) {
    Set reply;
    const COSAPI_RET ret =
        exchangeSetOn(transport, param, device, ctx, data, length, &reply, crypt);
    return ret != cosret::OK ? ret : copyReply(reply, out, outLength);
}

// rawExchangeOn of the further arguments. A missing transport, command or reply length
// is BASEAPI_INVALID.
template <class Set, class Transport, class Param>
COSAPI_RET passThroughOn(Transport* transport, Param param, void* device,
                         const _cosDeviceContext* ctx, const PassArgs& args,
                         const CmdCryptParam* crypt = nullptr) {
    if (passThroughReady(transport, args) != cosret::OK) {
        return cosret::BASEAPI_INVALID;
    }
    return rawExchangeOn<Set>(*transport, param, device, ctx, args.data, args.length, args.out,
                              args.outLength, crypt);
}

// The caller's bytes (the further arguments: command, length, reply, reply length) as a
// byte stream with a framing parameter of `Param`; the reply as it came, whatever its
// status.
template <class Param, class Transport>
COSAPI_RET passThroughStream(Transport* transport, void* device, const _cosDeviceContext* ctx,
                             va_list list) {
    const PassArgs args(list);
    Param param;
    return passThroughOn<CmdSet_BinStream>(transport, &param, device, ctx, args);
}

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

// The module command that answers the firmware's version text.
inline constexpr unsigned char kCmdVersionText = 0xA9;

// The module's version text into info->szFirmwareVersion, NUL-terminated; a text longer
// than 127 bytes is RECEIVE_DATA_INVALID and nothing is copied.
COSAPI_RET storeVersionText(const unsigned char* text, unsigned long length, _COSAPI_DevInfo* info);

// Hands out a device-information mask; a null `out` is ARGUMENTBAD.
COSAPI_RET storeMask(unsigned int* out, unsigned int mask);

// offset / length * 100 in double precision, truncated and capped at 100; length > 0.
unsigned long percentOf(unsigned long offset, unsigned long length);
// Tells `progress`, when given, how far a firmware transfer has come.
void reportProgress(COSAPI_ProgressCallback progress, void* user, unsigned long percent);

// Sends the parts of an image of `length` bytes that start at `offsets`, in turn, through
// `send(index)`, reporting the progress at each part's start; the first failure ends the
// transfer with its code, and only a transfer that sent every part reports 100.
template <class Send>
COSAPI_RET sendInTurn(const std::vector<unsigned long>& offsets, unsigned long length,
                      COSAPI_ProgressCallback progress, void* user, Send send) {
    for (size_t i = 0; i < offsets.size(); ++i) {
        reportProgress(progress, user, percentOf(offsets[i], length));
        const COSAPI_RET ret = send(i);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    reportProgress(progress, user, 100);
    return cosret::OK;
}

}  // namespace wbf_module

#endif
