#ifndef COSAPI_FPMODULE_MOCSTATELINK_H
#define COSAPI_FPMODULE_MOCSTATELINK_H

#include <cstdint>

#include "COSAPI/fpmodule/MOCCommandRules.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/CmdSet_SModule.h"

// How the state workers of the modules that hold back their state answer reach the
// module: the state request written and its answer read apart (the read waits as long
// as the context says), and the abort written alone.
class MOCStateLink {
  public:
    virtual ~MOCStateLink() = default;
    virtual COSAPI_RET writeState(void* dev, const _cosDeviceContext& ctx,
                                  const CmdSet_SModule& request) = 0;
    virtual COSAPI_RET readState(void* dev, const _cosDeviceContext& ctx,
                                 CmdSet_SModule& answer) = 0;
    virtual COSAPI_RET writeAbort(void* dev, const _cosDeviceContext* ctx) = 0;
};

// The link over a transport with separate output and input halves.
template <class Transport, class Param>
class MOCTransportStateLink : public MOCStateLink {
  public:
    using TransportType = Transport;

    MOCTransportStateLink(Transport* transport, uint64_t abortTimeout)
        : m_transport(transport), m_abortTimeout(abortTimeout) {}

    COSAPI_RET writeState(void* dev, const _cosDeviceContext& ctx,
                          const CmdSet_SModule& request) override {
        Param param;
        prepareState(param);
        return m_transport->sendOutput(dev, &ctx, m_transport->m_curCryptParam, nullptr, &param,
                                       &request);
    }
    COSAPI_RET readState(void* dev, const _cosDeviceContext& ctx, CmdSet_SModule& answer) override {
        Param param;
        prepareState(param);
        return m_transport->sendInput(dev, &ctx, m_transport->m_curCryptParam, nullptr, &param,
                                      &answer);
    }
    COSAPI_RET writeAbort(void* dev, const _cosDeviceContext* ctx) override {
        static constexpr unsigned char kCmdAbort = 0xF2;
        const _cosDeviceContext limited = moc::limitedContext(ctx, m_abortTimeout);
        CmdSet_SModule request;
        COSAPI_RET ret = request.compose(kCmdAbort, nullptr, 0);
        if (ret != cosret::OK) {
            return ret;
        }
        Param param;
        return m_transport->sendOutput(dev, &limited, m_transport->m_curCryptParam, nullptr, &param,
                                       &request);
    }

  protected:
    // The settings of the state request's exchange.
    virtual void prepareState(Param&) const {}

  private:
    Transport* m_transport;
    uint64_t m_abortTimeout;  // milliseconds
};

// USB: a pause after each state request, a short abort.
class WBFStateLink : public MOCTransportStateLink<BaseAPIEx_WBFKey, ProtocalParam_WBFKey> {
  public:
    explicit WBFStateLink(BaseAPIEx_WBFKey* transport) : MOCTransportStateLink(transport, 32) {}

  protected:
    void prepareState(ProtocalParam_WBFKey& param) const override { param.m_writeWait = 128; }
};

// Serial line: the abort's write may take longer.
class SerialStateLink
    : public MOCTransportStateLink<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule> {
  public:
    explicit SerialStateLink(BaseAPIEx_SerialFPModule* transport)
        : MOCTransportStateLink(transport, 64) {}
};

#endif
