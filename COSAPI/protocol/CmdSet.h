#ifndef COSAPI_PROTOCOL_CMDSET_H
#define COSAPI_PROTOCOL_CMDSET_H

#include <memory>
#include <string>

#include "COSAPI/COSAPI_Ret.h"

// The command sets the framings know, one per CmdSet_* class. A set whose name is
// none of theirs is Unknown, and no framing frames it.
enum class CmdSetKind {
    Unknown,
    Merrow,
    BinStream,
    LockModule,
    LockModuleBin,
    PureBinStream,
    Reader,
    SModule,
    SModuleBin,
    Simplest,
    WQZ,
    KXDBinCmd,
    KXDTextCmd,
    UKey,
    UKeyBin,
    UKeyEx,
    UKeyEx2,
    UKeyEx_LittleEndian,
    UartUKeyEx,
};

// The kind a "CMDSET_..." name stands for; any other name is Unknown.
CmdSetKind cmdSetKindOf(const std::string& name);
// The "CMDSET_..." name of a kind; Unknown has the empty name.
const char* cmdSetNameOf(CmdSetKind kind);

// The device-independent form of one command and of its reply. Framings tell the
// sets apart by their name, read once into a kind.
class CmdSet {
  public:
    static constexpr unsigned long kInDataSize = 102400;

    virtual ~CmdSet();
    CmdSet(const CmdSet&) = delete;
    CmdSet& operator=(const CmdSet&) = delete;

    const std::string& getName() const { return m_name; }
    CmdSetKind getKind() const { return m_kind; }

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
    explicit CmdSet(CmdSetKind kind) : m_name(cmdSetNameOf(kind)), m_kind(kind) {}
    explicit CmdSet(const char* name) : m_name(name), m_kind(cmdSetKindOf(m_name)) {}

  private:
    std::string m_name;
    CmdSetKind m_kind;
};

#endif
