#ifndef COSAPI_PROTOCOL_PROTOCALPARAM_CORBYMODULE_H
#define COSAPI_PROTOCOL_PROTOCALPARAM_CORBYMODULE_H

#include "COSAPI/protocol/ProtocalParam.h"

// Per-command parameters of the Corby module transport. The transport works on a copy;
// without a record it takes one with all fields zero.
class ProtocalParam_CorbyModule : public ProtocalParam {
  public:
    // Nonzero: the reply is read with exactly m_replyLength bytes of room.
    unsigned char m_hasReplyLength = 0;
    // At most the transport's work buffer, 102,400 bytes.
    unsigned long m_replyLength = 0;
    // Set on the transport's copy: 1 while framing a command, 0 while framing a read.
    unsigned char m_isOutput = 0;
};

#endif
