/*
 * Carries one command to a USB module and brings its answer back, either as a mapped status with a
 * parsed reply or as raw bytes. Both paths create a new protocol parameter for the call and leave
 * the exchange to a template that takes it from them. The other helpers hand out reply data,
 * prepare a context with its own time limit and turn a transfer offset into progress.
 */
#include "COSAPI/management/WBFModuleCommand.h"

#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_LockModuleBin.h"
#include "COSAPI/protocol/CmdSet_PureBinStream.h"
#include "COSAPI/protocol/CmdSet_SModuleBin.h"
#include "COSAPI/protocol/ProtocalParam_WBFKey.h"
#include "COSAPI/protocol/ProtocolBytes.h"
#include "COSAPI/protocol/RecvParser_SModule.h"

namespace wbf_module {

COSAPI_RET runCommand(BaseAPIEx_WBFKey& transport, void* device, const _cosDeviceContext* ctx,
                      const CmdCryptParam* crypt, unsigned char command, const unsigned char* data,
                      unsigned long length, CmdSet_SModule& reply) {
    // Lives for this one exchange, so no parameter state carries over to the next command.
    ProtocalParam_WBFKey param;
    return runCommandOn(transport, &param, device, ctx, crypt, command, data, length, reply);
}

COSAPI_RET copyReply(const CmdSet& reply, unsigned char* out, unsigned long* length) {
    const unsigned char* data = reply.m_inData.get();
    // A reply without data becomes an empty byte string, and its length field is then not read.
    const protocol::Bytes bytes =
        data == nullptr ? protocol::Bytes() : protocol::Bytes(data, data + reply.m_inDataLen);
    return protocol::copyOut(bytes, out, length);
}

COSAPI_RET passThroughReady(const void* transport, const PassArgs& args) {
    // The reply buffer is left out of the check because a null one is the valid way to ask for the
    // length.
    const bool ready = transport != nullptr && args.data != nullptr && args.outLength != nullptr;
    return ready ? cosret::OK : cosret::BASEAPI_INVALID;
}

template <class Set>
COSAPI_RET passThrough(BaseAPIEx_WBFKey* transport, void* device, const _cosDeviceContext* ctx,
                       const PassArgs& args) {
    ProtocalParam_WBFKey param;
    return passThroughOn<Set>(transport, &param, device, ctx, args);
}

// The template's body is in this source file, so a command set used from elsewhere needs its
// instantiation here; without it the program does not link.
template COSAPI_RET passThrough<CmdSet_SModuleBin>(BaseAPIEx_WBFKey*, void*,
                                                   const _cosDeviceContext*, const PassArgs&);
template COSAPI_RET passThrough<CmdSet_BinStream>(BaseAPIEx_WBFKey*, void*,
                                                  const _cosDeviceContext*, const PassArgs&);
template COSAPI_RET passThrough<CmdSet_PureBinStream>(BaseAPIEx_WBFKey*, void*,
                                                      const _cosDeviceContext*, const PassArgs&);
template COSAPI_RET passThrough<CmdSet_LockModuleBin>(BaseAPIEx_WBFKey*, void*,
                                                      const _cosDeviceContext*, const PassArgs&);

COSAPI_RET timedCopy(const _cosDeviceContext* ctx, uint64_t timeout, _cosDeviceContext& copy) {
    const COSAPI_RET ret = BaseAPIEx::init_cosctx(ctx, &copy);
    // Set after the copy, which would otherwise put the caller's values back.
    copy.timeoutEnabled = 1;
    copy.timeout = timeout;
    return ret;
}

unsigned long percentOf(unsigned long offset, unsigned long length) {
    // Offset 1 of 3 gives 33.3 and returns 33; 5 of 4 gives 125 and returns 100. The caller keeps
    // zero lengths out, since 0 / 0 is no number that could be converted.
    const double percent = static_cast<double>(offset) / static_cast<double>(length) * 100.0;
    return percent >= 100.0 ? 100 : static_cast<unsigned long>(percent);
}

void reportProgress(COSAPI_ProgressCallback progress, void* user, unsigned long percent) {
    if (progress != nullptr) {
        progress(user, percent);
    }
}

}  // namespace wbf_module
