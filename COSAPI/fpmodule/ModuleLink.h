#ifndef COSAPI_FPMODULE_MODULELINK_H
#define COSAPI_FPMODULE_MODULELINK_H

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/protocol/CmdSet.h"

class BaseAPIEx_CorbyModule;
class BaseAPIEx_HIDKey;
class BaseAPIEx_SerialFPModule;
class BaseAPIEx_WBFKey;
class COSFeature_FPModule;
class ProtocalParam_CorbyModule;
class ProtocalParam_HIDKey;
class ProtocalParam_SerialFPModule;
class ProtocalParam_WBFKey;

// What a module family needs of the line its module sits on: one exchange, or its
// two halves for the workers, each with the transport's channel record in force and
// a fresh per-command parameter record of the line's framing.
class ModuleLink {
  public:
    virtual ~ModuleLink() = default;

    // False when the family was made without a transport.
    virtual bool present() const = 0;
    virtual COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, const CmdSet* command,
                                   CmdSet* reply) = 0;
    // `writeWait`: milliseconds the USB framing waits after the write; a serial frame
    // has no such wait.
    virtual COSAPI_RET sendOutput(void* dev, const _cosDeviceContext* ctx, const CmdSet* command,
                                  long writeWait) = 0;
    virtual COSAPI_RET sendInput(void* dev, const _cosDeviceContext* ctx, CmdSet* reply) = 0;
    // The module's feature record; null until the core read it.
    virtual const COSFeature_FPModule* feature() const = 0;
    // Puts the line in step before a command whose reply is read in halves
    // (protocol::SteppedLink::catchUp).
    virtual COSAPI_RET catchUp(void* dev, const _cosDeviceContext* ctx) = 0;
    // Tell the transport that a written command's reply was given up on, or that a reply
    // did not fit its command (BaseAPIEx::oweReply, doubtReply).
    virtual void oweReply() = 0;
    virtual void doubtReply() = 0;
};

// The link over a transport (not owned) and its framing's parameter record. On a
// serial line it is the plain exchange: no module resends, no parser. Behind HID reports
// the halves are the transport's own, for the step check, which runs as the link catches
// up: the report transport offers no public halves.
template <class Transport, class Param>
class ModuleLinkOf : public ModuleLink {
  public:
    explicit ModuleLinkOf(Transport* transport) : m_transport(transport) {}

    bool present() const override { return m_transport != nullptr; }
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, const CmdSet* command,
                           CmdSet* reply) override;
    COSAPI_RET sendOutput(void* dev, const _cosDeviceContext* ctx, const CmdSet* command,
                          long writeWait) override;
    COSAPI_RET sendInput(void* dev, const _cosDeviceContext* ctx, CmdSet* reply) override;
    const COSFeature_FPModule* feature() const override;
    COSAPI_RET catchUp(void* dev, const _cosDeviceContext* ctx) override;
    void oweReply() override;
    void doubtReply() override;

  private:
    Transport* m_transport;
};

using WBFModuleLink = ModuleLinkOf<BaseAPIEx_WBFKey, ProtocalParam_WBFKey>;
using SerialModuleLink = ModuleLinkOf<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule>;
using HIDModuleLink = ModuleLinkOf<BaseAPIEx_HIDKey, ProtocalParam_HIDKey>;
using CorbyModuleLink = ModuleLinkOf<BaseAPIEx_CorbyModule, ProtocalParam_CorbyModule>;

#endif
