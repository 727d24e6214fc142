#ifndef COSAPI_PROTOCOL_PROTOCALPARAM_HIDEWALLET_H
#define COSAPI_PROTOCOL_PROTOCALPARAM_HIDEWALLET_H

#include "COSAPI/protocol/ProtocalParam_HIDKey.h"

// Per-command report parameters of the HID e-wallet: the key's report layout, a
// channel byte in every first report (the transport sets it per command), a refusal
// byte at the channel position, and the transport's own transfer timeout.
class ProtocalParam_HIDEWallet : public ProtocalParam_HIDKey {
  public:
    static constexpr unsigned char kRefusal = 0xBF;

    ProtocalParam_HIDEWallet() {
        m_channelRefusal = 1;
        m_refusalByte = kRefusal;
        m_timeout = 0;
    }
};

#endif
