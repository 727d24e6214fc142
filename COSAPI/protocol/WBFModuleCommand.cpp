/*
 * Runs commands over the USB module transport and turns the outcome into a library code or bytes
 * for the caller. The wrappers that frame a command build a ProtocalParam_WBFKey on the stack and
 * lend its address for the one call. A pass-through checks its arguments, goes through rawExchange
 * to the shared template, and ends in copyReply. The other helpers store version text and masks
 * and report transfer progress.
 */
#include "COSAPI/protocol/WBFModuleCommand.h"

#include <cstring>

#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_LockModuleBin.h"
#include "COSAPI/protocol/CmdSet_PureBinStream.h"
#include "COSAPI/protocol/CmdSet_SModuleBin.h"
#include "COSAPI/protocol/ProtocalParam_WBFKey.h"
#include "COSAPI/protocol/ProtocolBytes.h"
#include "COSAPI/protocol/RecvParser_SModule.h"

namespace wbf_module {

COSAPI_RET exchange(BaseAPIEx_WBFKey& transport, void* device, const _cosDeviceContext* ctx,
                    const CmdCryptParam* crypt, const CmdSet& command, CmdSet& reply) {
    // Emptied before the send so that no bytes of an earlier reply remain; if this fails, nothing
    // is sent and its code is returned.
    const COSAPI_RET ret = reply.resetInData();
    ProtocalParam_WBFKey param;
    // OK here speaks only for the transport. Unlike runCommand, this does not map the status
    // inside the reply, so the caller has to look at it.
    return ret != cosret::OK
               ? ret
               : transport.sendCommand(device, ctx, crypt, nullptr, &param, &command, &reply);
}

COSAPI_RET runCommand(BaseAPIEx_WBFKey& transport, void* device, const _cosDeviceContext* ctx,
                      const CmdCryptParam* crypt, unsigned char command, const unsigned char* data,
                      unsigned long length, CmdSet_SModule& reply) {
    ProtocalParam_WBFKey param;
    return runCommandOn(transport, &param, device, ctx, crypt, command, data, length, reply);
}

COSAPI_RET copyReply(const CmdSet& reply, unsigned char* out, unsigned long* length) {
    const unsigned char* data = reply.m_inData.get();
    // Without a buffer the reply counts as empty whatever m_inDataLen says, which keeps the range
    // from being built on a null pointer.
    const protocol::Bytes bytes =
        data == nullptr ? protocol::Bytes() : protocol::Bytes(data, data + reply.m_inDataLen);
    return protocol::copyOut(bytes, out, length);
}

COSAPI_RET passThroughReady(const void* transport, const PassArgs& args) {
    // args.out is left out on purpose of the check: a null there is a valid request for the length
    // alone, which copyReply answers through outLength.
    const bool ready = transport != nullptr && args.data != nullptr && args.outLength != nullptr;
    return ready ? cosret::OK : cosret::BASEAPI_INVALID;
}

template <class Set>
COSAPI_RET rawExchange(BaseAPIEx_WBFKey& transport, void* device, const _cosDeviceContext* ctx,
                       const unsigned char* data, unsigned long length, unsigned char* out,
                       unsigned long* outLength) {
    ProtocalParam_WBFKey param;
    return rawExchangeOn<Set>(transport, &param, device, ctx, data, length, out, outLength);
}

template <class Set>
COSAPI_RET passThrough(BaseAPIEx_WBFKey* transport, void* device, const _cosDeviceContext* ctx,
                       const PassArgs& args) {
    // Must come before *transport is formed below. The check has a single failure code, so
    // returning that constant loses nothing.
    if (passThroughReady(transport, args) != cosret::OK) {
        return cosret::BASEAPI_INVALID;
    }
    return rawExchange<Set>(*transport, device, ctx, args.data, args.length, args.out,
                            args.outLength);
}

// The template bodies are in this source file, so callers elsewhere can link only to the sets
// instantiated here; using another set, or rawExchange with one listed only for passThrough, needs
// a line of its own.
template COSAPI_RET rawExchange<CmdSet_SModuleBin>(BaseAPIEx_WBFKey&, void*,
                                                   const _cosDeviceContext*, const unsigned char*,
                                                   unsigned long, unsigned char*, unsigned long*);
template COSAPI_RET rawExchange<CmdSet_BinStream>(BaseAPIEx_WBFKey&, void*,
                                                  const _cosDeviceContext*, const unsigned char*,
                                                  unsigned long, unsigned char*, unsigned long*);
template COSAPI_RET passThrough<CmdSet_SModuleBin>(BaseAPIEx_WBFKey*, void*,
                                                   const _cosDeviceContext*, const PassArgs&);
template COSAPI_RET passThrough<CmdSet_BinStream>(BaseAPIEx_WBFKey*, void*,
                                                  const _cosDeviceContext*, const PassArgs&);
template COSAPI_RET passThrough<CmdSet_PureBinStream>(BaseAPIEx_WBFKey*, void*,
                                                      const _cosDeviceContext*, const PassArgs&);
template COSAPI_RET passThrough<CmdSet_LockModuleBin>(BaseAPIEx_WBFKey*, void*,
                                                      const _cosDeviceContext*, const PassArgs&);

COSAPI_RET storeVersionText(const unsigned char* text, unsigned long length,
                            _COSAPI_DevInfo* info) {
    // One byte is kept for the NUL, so 127 bytes of text still fit and 128 are refused. sizeof
    // does not evaluate its operand, so info is not read here.
    constexpr unsigned long kVersionTextMax = sizeof(info->szFirmwareVersion) - 1;
    if (length > kVersionTextMax) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // memcpy needs valid pointers even for zero bytes, so an empty text may come with a null
    // pointer and is stored as an empty string.
    if (length != 0) {
        std::memcpy(info->szFirmwareVersion, text, length);
    }
    info->szFirmwareVersion[length] = '\0';
    return cosret::OK;
}

COSAPI_RET storeMask(unsigned int* out, unsigned int mask) {
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    *out = mask;
    return cosret::OK;
}

unsigned long percentOf(unsigned long offset, unsigned long length) {
    // Dividing as doubles keeps the fraction and avoids overflow in offset * 100: 1 of 3 gives
    // 33.3, returned as 33. A zero length is excluded because 0/0 is NaN, which slips past the cap
    // into an undefined cast.
    const double percent = static_cast<double>(offset) / static_cast<double>(length) * 100.0;
    return percent >= 100.0 ? 100 : static_cast<unsigned long>(percent);
}

void reportProgress(COSAPI_ProgressCallback progress, void* user, unsigned long percent) {
    if (progress != nullptr) {
        progress(user, percent);
    }
}

}  // namespace wbf_module
