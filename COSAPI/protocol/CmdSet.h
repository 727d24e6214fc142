#ifndef COSAPI_PROTOCOL_CMDSET_H
#define COSAPI_PROTOCOL_CMDSET_H

#include <memory>
#include <string>

#include "COSAPI/COSAPI_Ret.h"

// The device-independent form of one command and of its reply. Framings tell
// the sets apart by name only.
class CmdSet {
  public:
    static constexpr unsigned long kInDataSize = 102400;

    virtual ~CmdSet();
    CmdSet(const CmdSet&) = delete;
    CmdSet& operator=(const CmdSet&) = delete;

    const std::string& getName() const { return m_name; }

    // Gives the set its reply buffer (kept on later calls) and makes the whole
    // buffer the capacity for the next reply.
    COSAPI_RET resetInData();

    // Stores reply data: without a buffer only the length is kept; a capacity
    // (m_inDataLen) smaller than the data is BUFFER_TOO_SMALL.
    COSAPI_RET storeInData(const unsigned char* data, unsigned long length);

    // Capacity before an exchange, number of reply bytes after it.
    unsigned long m_inDataLen = 0;
    std::unique_ptr<unsigned char[]> m_inData;

  protected:
    explicit CmdSet(const char* name) : m_name(name) {}

  private:
    std::string m_name;
};

#endif
