#ifndef COSAPI_PROTOCOL_BASEAPIEX_H
#define COSAPI_PROTOCOL_BASEAPIEX_H

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/DeviceIo/DeviceIoControl.h"

class CmdProtocal;

// Base of every transport. The derived transport creates and deletes its framing
// and declares its own send operations on its concrete type.
class BaseAPIEx {
  public:
    virtual ~BaseAPIEx() = default;
    virtual COSAPI_RET initCommunicateMutex(const unsigned char* name, unsigned long length);
    // Before the device handle closes: reads away a reply that an exchange gave up on, so
    // that the next user of the device does not take it for the answer to its first
    // command; what is still owed after it stays owed by the device (keepStepWithDevice).
    // By default there is none to read.
    virtual void readAwayLateReply(void* /*device*/) {}
    // What a family that writes and reads in halves, or checks an answer's form, tells the
    // link: a command went out whose reply it gave up on (owed), or a reply did not fit its
    // command (doubted). A link that keeps no count of its replies ignores both; the
    // stepped links (protocol::SteppedLink) keep the count.
    virtual void oweReply() {}
    virtual void doubtReply() {}
    // The connection names the device it opened, before its first command: what the link
    // owes is then the device's, and the next connection to it in this process reads away
    // what this one gave up on. A link that keeps no count ignores it.
    virtual void keepStepWithDevice(const char* /*path*/) {}
    // Right after a reply whose form another command's reply fits as well: whether it was
    // its command's own (see protocol::ReplyStep::confirm). A link without the family's
    // check cannot tell: OK and `own`.
    virtual COSAPI_RET confirmReply(void* /*device*/, const _cosDeviceContext* /*ctx*/, bool* own) {
        *own = true;
        return cosret::OK;
    }

    static COSAPI_RET init_cosctx(const _cosDeviceContext* src, _cosDeviceContext* dst);
    // A copy of the caller's context (of an empty one without it) whose transfers time out
    // after `timeoutMs`, whatever the caller set: for an exchange with a limit of its own.
    static _cosDeviceContext timedContext(const _cosDeviceContext* src, uint64_t timeoutMs);
    static COSAPI_RET init_devctx(const _cosDeviceContext* src, _deviceContext* dst);

    CmdProtocal* m_protocal = nullptr;
};

#endif
