#ifndef COSAPI_PROTOCOL_PROTOCALPARAM_WBFKEY_H
#define COSAPI_PROTOCOL_PROTOCALPARAM_WBFKEY_H

#include <memory>

#include "COSAPI/protocol/ProtocalParam.h"

// Per-command parameters of the USB module frame: the frame prefixes and the
// wait after a write.
class ProtocalParam_WBFKey : public ProtocalParam {
  public:
    ProtocalParam_WBFKey();
    ~ProtocalParam_WBFKey() override = default;

    std::unique_ptr<unsigned char[]> m_sendPrefix;
    unsigned long m_sendPrefixLen = 0;
    std::unique_ptr<unsigned char[]> m_recvPrefix;
    unsigned long m_recvPrefixLen = 0;
    // Milliseconds to wait after writing a command.
    long m_writeWait = 0;
};

#endif
