#ifndef COSAPI_PROTOCOL_PROTOCALPARAM_SIMPLEDISK_H
#define COSAPI_PROTOCOL_PROTOCALPARAM_SIMPLEDISK_H

#include "COSAPI/protocol/ProtocalParam.h"

// Per-command parameters of the key-less disk transport.
class ProtocalParam_SimpleDisk : public ProtocalParam {
  public:
    // Bytes to read in a reply's data phase; at most the transport's work buffer.
    unsigned long m_length = 0;
};

#endif
