/*
 * Forwards a module family's exchanges to one of four transports, adding the transport's current
 * channel record and a new parameter record on each transfer. The transports differ in how a write
 * pause is set and in how a half exchange is called; the overloads at the top absorb this, so the
 * ModuleLinkOf methods are written once. Those methods use the transport pointer unchecked, so
 * present() must be true before they are called.
 */
#include "COSAPI/fpmodule/ModuleLink.h"

#include "COSAPI/protocol/BaseAPIEx_CorbyModule.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"

namespace {

// Only this framing has a pause to set: the 128 that MOCStateWorkers passes with a state request
// lands here, and the overloads below drop it.
void setWriteWait(ProtocalParam_WBFKey& param, long milliseconds) {
    param.m_writeWait = milliseconds;
}

void setWriteWait(ProtocalParam_SerialFPModule&, long) {}
void setWriteWait(ProtocalParam_HIDKey&, long) {}
void setWriteWait(ProtocalParam_CorbyModule&, long) {}

template <class Transport, class Param>
COSAPI_RET writeHalf(Transport& transport, void* dev, const _cosDeviceContext* ctx, Param& param,
                     const CmdSet* command) {
    return transport.sendOutput(dev, ctx, transport.m_curCryptParam, nullptr, &param, command);
}

// Overload resolution prefers this non-template function for the HID transport, whose halves have
// other names and take no null argument. It has to stay above the ModuleLinkOf methods, because a
// function declared after them in this unnamed namespace would not be found.
COSAPI_RET writeHalf(BaseAPIEx_HIDKey& transport, void* dev, const _cosDeviceContext* ctx,
                     ProtocalParam_HIDKey& param, const CmdSet* command) {
    return transport.writeCommand(dev, ctx, transport.m_curCryptParam, &param, command);
}

template <class Transport, class Param>
COSAPI_RET readHalf(Transport& transport, void* dev, const _cosDeviceContext* ctx, Param& param,
                    CmdSet* reply) {
    return transport.sendInput(dev, ctx, transport.m_curCryptParam, nullptr, &param, reply);
}

// The reading counterpart, chosen over the template in the same way.
COSAPI_RET readHalf(BaseAPIEx_HIDKey& transport, void* dev, const _cosDeviceContext* ctx,
                    ProtocalParam_HIDKey& param, CmdSet* reply) {
    return transport.readReply(dev, ctx, transport.m_curCryptParam, &param, reply);
}

}  // namespace

template <class Transport, class Param>
COSAPI_RET ModuleLinkOf<Transport, Param>::sendCommand(void* dev, const _cosDeviceContext* ctx,
                                                       const CmdSet* command, CmdSet* reply) {
    Param param;
    return m_transport->sendCommand(dev, ctx, m_transport->m_curCryptParam, nullptr, &param,
                                    command, reply);
}

template <class Transport, class Param>
COSAPI_RET ModuleLinkOf<Transport, Param>::sendOutput(void* dev, const _cosDeviceContext* ctx,
                                                      const CmdSet* command, long writeWait) {
    Param param;
    // Must come before the write, since the transport receives the pause through param.
    setWriteWait(param, writeWait);
    return writeHalf(*m_transport, dev, ctx, param, command);
}

template <class Transport, class Param>
COSAPI_RET ModuleLinkOf<Transport, Param>::sendInput(void* dev, const _cosDeviceContext* ctx,
                                                     CmdSet* reply) {
    Param param;
    return readHalf(*m_transport, dev, ctx, param, reply);
}

template <class Transport, class Param>
const COSFeature_FPModule* ModuleLinkOf<Transport, Param>::feature() const {
    return m_transport->m_feature;
}

template <class Transport, class Param>
COSAPI_RET ModuleLinkOf<Transport, Param>::catchUp(void* dev, const _cosDeviceContext* ctx) {
    return m_transport->catchUp(dev, ctx);
}

template <class Transport, class Param>
void ModuleLinkOf<Transport, Param>::oweReply() {
    m_transport->oweReply();
}

template <class Transport, class Param>
void ModuleLinkOf<Transport, Param>::doubtReply() {
    m_transport->doubtReply();
}

// The method bodies are visible only in this source file, so other files link against these four
// instantiations. A further transport needs its own line here and a setWriteWait overload for its
// parameter record.
template class ModuleLinkOf<BaseAPIEx_WBFKey, ProtocalParam_WBFKey>;
template class ModuleLinkOf<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule>;
template class ModuleLinkOf<BaseAPIEx_HIDKey, ProtocalParam_HIDKey>;
template class ModuleLinkOf<BaseAPIEx_CorbyModule, ProtocalParam_CorbyModule>;
