#ifndef COSAPI_PROTOCOL_PROTOCALPARAM_SPIKEY_H
#define COSAPI_PROTOCOL_PROTOCALPARAM_SPIKEY_H

#include <memory>

#include "COSAPI/protocol/ProtocalParam.h"

// Per-command record of the SPI key transport: the packet prefixes and how the reply is
// waited for.
class ProtocalParam_SPIKey : public ProtocalParam {
  public:
    ProtocalParam_SPIKey();
    ~ProtocalParam_SPIKey() override = default;

    // Opens every command packet.
    std::unique_ptr<unsigned char[]> m_sendPrefix;
    unsigned long m_sendPrefixLen = 0;
    // Opens every reply packet.
    std::unique_ptr<unsigned char[]> m_recvPrefix;
    unsigned long m_recvPrefixLen = 0;
    // Milliseconds slept before each read while no prefix byte has matched.
    unsigned long m_pollInterval = 100;
    // Carried for the key's families; the transport does not read it.
    unsigned long m_pollLimit = 256;
    // Number of length bytes after the prefix.
    unsigned long m_lengthSize = 2;
    // Reply timeout in milliseconds from the start of the input; 0: none.
    unsigned long m_timeout = 10000;
};

#endif
