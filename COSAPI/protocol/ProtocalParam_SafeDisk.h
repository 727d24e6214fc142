#ifndef COSAPI_PROTOCOL_PROTOCALPARAM_SAFEDISK_H
#define COSAPI_PROTOCOL_PROTOCALPARAM_SAFEDISK_H

#include "COSAPI/protocol/ProtocalParam.h"

// Per-command parameters of the disk sector framings and their transports.
class ProtocalParam_SafeDisk : public ProtocalParam {
  public:
    // 1: a "CMDSET_MERROW" set's data is the whole data phase and the reply is taken whole.
    unsigned char m_raw = 0;
    // Bytes to read in a reply's data phase; at most the transport's work buffer.
    unsigned long m_length = 0;
    // The CDB sent in front of the data phase; at most 255 bytes.
    const unsigned char* m_cdb = nullptr;
    unsigned long m_cdbLength = 0;
    // Set by the transports: 1 while a command is written, 0 while a reply is read.
    unsigned char m_isOutput = 0;
};

// The Vexo transports' record: m_useLength 1 reads m_length bytes, 0 reads one sector.
class ProtocalParam_Vexo : public ProtocalParam_SafeDisk {
  public:
    unsigned char m_useLength = 0;
};

#endif
