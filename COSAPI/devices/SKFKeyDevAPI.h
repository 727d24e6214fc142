#ifndef COSAPI_DEVICES_SKFKEYDEVAPI_H
#define COSAPI_DEVICES_SKFKEYDEVAPI_H

#include <memory>

#include "COSAPI/api/DevAPI.h"
#include "COSAPI/protocol/RecvParser_SKF.h"

class CmdCryptParam;

// The device interface of the SKF keys: device information, connection set-up,
// firmware erase and raw pass-through. The kinds of key connection differ only in
// what `Link` names:
//   Transport, Param     the transport and the framing parameter of every command
//   InfoSet              the request and reply sets of the information command 80 04
//   RawSet               the sets of the raw pass-through
//   kInfoUsesChannel     80 04 passes the transport's channel parameter
//   kRawUsesChannel      the pass-through passes it
//   kClearsCOS           the key can erase its firmware (80 ED)
// The module command 0xA9 (version text) always passes the channel parameter; 80 ED
// never does.
template <class Link>
class SKFKeyDevAPI : public DevAPI {
  public:
    using Transport = typename Link::Transport;

    explicit SKFKeyDevAPI(Transport* transport);
    ~SKFKeyDevAPI() override;
    SKFKeyDevAPI(const SKFKeyDevAPI&) = delete;
    SKFKeyDevAPI& operator=(const SKFKeyDevAPI&) = delete;

    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override;
    // Sends 80 04 whenever every flag is supported, also when no flag needs its reply;
    // a failure of the version text comes after the other fields were written.
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long length) override;
    // No further arguments.
    COSAPI_RET clearCOS(void* dev, const _cosDeviceContext* ctx, ...) override;
    // Further arguments: command, its length, reply buffer, reply length (in and out).
    // The reply comes back whole; its status word is not looked at.
    COSAPI_RET sendCommand(void* dev, const _cosDeviceContext* ctx, ...) override;

  protected:
    // 80 ED with the erase guard; the status word mapped.
    COSAPI_RET eraseCOS(void* dev, const _cosDeviceContext* ctx);

  private:
    COSAPI_RET readVersion(void* dev, const _cosDeviceContext* ctx, _COSAPI_DevInfo* info);
    const CmdCryptParam* channel(bool used) const;

    Transport* m_baseAPI;
    std::unique_ptr<RecvParser_SKF> m_parser;
};

#endif
