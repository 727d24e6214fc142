#ifndef COSAPI_PROTOCOL_CMDPROTOCAL_H
#define COSAPI_PROTOCOL_CMDPROTOCAL_H

#include <string>

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdSet.h"
#include "COSAPI/protocol/ProtocalParam.h"

// A device family's wire format: command sets to frame bytes and back. Framings
// keep no state between calls.
class CmdProtocal {
  public:
    CmdProtocal() = default;
    virtual ~CmdProtocal() = default;
    CmdProtocal(const CmdProtocal&) = delete;
    CmdProtocal& operator=(const CmdProtocal&) = delete;

    const std::string& getName() const { return m_name; }

    // Finding the start of a reply in a byte stream; only stream transports need it.
    virtual COSAPI_RET getSyncByteLen(unsigned long* len);
    virtual COSAPI_RET checkSyncBytes(const unsigned char* data, unsigned long len);
    virtual COSAPI_RET checkSyncByte(unsigned char byte, unsigned long position);

    // Frames `command` into `out`; a null `out` asks for the frame's size.
    virtual COSAPI_RET wrapCmd(const CmdCryptParam* crypt, ProtocalParam* param,
                               const CmdSet* command, unsigned char* out, unsigned long* len) = 0;
    // Checks the received bytes and fills `reply` from them.
    virtual COSAPI_RET unwrapCmd(const CmdCryptParam* crypt, ProtocalParam* param,
                                 const unsigned char* in, unsigned long len, CmdSet* reply) = 0;

  private:
    std::string m_name;
};

#endif
