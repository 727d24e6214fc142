#ifndef COSAPI_MANAGEMENT_LOCKMODULECOMMAND_H
#define COSAPI_MANAGEMENT_LOCKMODULECOMMAND_H

#include "COSAPI/DeviceContext.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdSet_LockModule.h"

// The command packages of the fingerprint lock modules, whatever line carries them: a
// command package to every address on the bus, its acknowledgement's confirmation code
// mapped.
namespace lock_module {

// A command package of `code` and its data to every address, and `reply` made ready.
COSAPI_RET prepare(CmdSet_LockModule& command, CmdSet_LockModule& reply, unsigned char code,
                   const unsigned char* data, unsigned long length);

// The mapped confirmation code of an acknowledgement; a package of another type
// acknowledges nothing: RECEIVE_DATA_INVALID.
COSAPI_RET acknowledgement(const CmdSet_LockModule& reply);

// The package written, then its acknowledgement read into `reply`, each with a fresh
// `Param` record and the transport's current channel record. A transport failure comes
// back as it is; otherwise what `acknowledgement` makes of the reply.
template <class Param, class Transport>
COSAPI_RET writeThenRead(Transport& transport, void* dev, const _cosDeviceContext* ctx,
                         unsigned char code, const unsigned char* data, unsigned long length,
                         CmdSet_LockModule& reply) {
    CmdSet_LockModule command;
    COSAPI_RET ret = prepare(command, reply, code, data, length);
    Param param;
    const CmdCryptParam* crypt = transport.m_curCryptParam;
    if (ret == cosret::OK) {
        ret = transport.sendOutput(dev, ctx, crypt, nullptr, &param, &command);
    }
    if (ret == cosret::OK) {
        ret = transport.sendInput(dev, ctx, crypt, nullptr, &param, &reply);
    }
    return ret != cosret::OK ? ret : acknowledgement(reply);
}

// writeThenRead as one exchange of the transport.
template <class Param, class Transport>
COSAPI_RET exchange(Transport& transport, void* dev, const _cosDeviceContext* ctx,
                    unsigned char code, const unsigned char* data, unsigned long length,
                    CmdSet_LockModule& reply) {
    CmdSet_LockModule command;
    COSAPI_RET ret = prepare(command, reply, code, data, length);
    Param param;
    if (ret == cosret::OK) {
        ret = transport.sendCommand(dev, ctx, transport.m_curCryptParam, nullptr, &param, &command,
                                    &reply);
    }
    return ret != cosret::OK ? ret : acknowledgement(reply);
}

}  // namespace lock_module

#endif
