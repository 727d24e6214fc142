#include "COSAPI/fpmodule/ModuleLink.h"

#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"

namespace {

void setWriteWait(ProtocalParam_WBFKey& param, long milliseconds) {
    param.m_writeWait = milliseconds;
}

void setWriteWait(ProtocalParam_SerialFPModule&, long) {}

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
    setWriteWait(param, writeWait);
    return m_transport->sendOutput(dev, ctx, m_transport->m_curCryptParam, nullptr, &param,
                                   command);
}

template <class Transport, class Param>
COSAPI_RET ModuleLinkOf<Transport, Param>::sendInput(void* dev, const _cosDeviceContext* ctx,
                                                     CmdSet* reply) {
    Param param;
    return m_transport->sendInput(dev, ctx, m_transport->m_curCryptParam, nullptr, &param, reply);
}

template <class Transport, class Param>
const COSFeature_FPModule* ModuleLinkOf<Transport, Param>::feature() const {
    return m_transport->m_feature;
}

template <class Transport, class Param>
void ModuleLinkOf<Transport, Param>::oweReply() {
    m_transport->oweReply();
}

template <class Transport, class Param>
void ModuleLinkOf<Transport, Param>::doubtReply() {
    m_transport->doubtReply();
}

template class ModuleLinkOf<BaseAPIEx_WBFKey, ProtocalParam_WBFKey>;
template class ModuleLinkOf<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule>;
