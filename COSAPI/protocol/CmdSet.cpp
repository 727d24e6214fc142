/*
 * Translates set kinds to names and back, and looks after the reply buffer each set owns. An
 * exchange starts with resetInData, which opens the full capacity, and ends with storeInData,
 * which replaces that capacity with the reply's length.
 */
#include "COSAPI/protocol/CmdSet.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace {

struct NamedKind {
    CmdSetKind kind;
    const char* name;
};

// The one list of the sets' names; both lookups read it.
constexpr NamedKind kNames[] = {
    {CmdSetKind::Merrow, "CMDSET_MERROW"},
    {CmdSetKind::BinStream, "CMDSET_BINSTREAM"},
    {CmdSetKind::LockModule, "CMDSET_LOCKMODULE"},
    {CmdSetKind::LockModuleBin, "CMDSET_LOCKMODULEBIN"},
    {CmdSetKind::PureBinStream, "CMDSET_PUREBINSTREAM"},
    {CmdSetKind::Reader, "CMDSET_READER"},
    {CmdSetKind::SModule, "CMDSET_SMODULE"},
    {CmdSetKind::SModuleBin, "CMDSET_SMODULEBIN"},
    {CmdSetKind::Simplest, "CMDSET_SIMPLEST"},
    {CmdSetKind::WQZ, "CMDSET_WQZ"},
    {CmdSetKind::KXDBinCmd, "CMDSET_KXDBINCMD"},
    {CmdSetKind::KXDTextCmd, "CMDSET_KXDTEXTCMD"},
    {CmdSetKind::UKey, "CMDSET_UKEY"},
    {CmdSetKind::UKeyBin, "CMDSET_UKEYBIN"},
    {CmdSetKind::UKeyEx, "CMDSET_UKEYEX"},
    {CmdSetKind::UKeyEx2, "CMDSET_UKEYEX2"},
    {CmdSetKind::UKeyEx_LittleEndian, "CMDSET_UKEYEX_LITTLEENDIAN"},
    {CmdSetKind::UartUKeyEx, "CMDSET_UARTUKEYEX"},
};

}  // namespace

// Compares whole names with case, so a near match falls through to Unknown.
CmdSetKind cmdSetKindOf(const std::string& name) {
    for (const NamedKind& entry : kNames) {
        if (name == entry.name) {
            return entry.kind;
        }
    }
    return CmdSetKind::Unknown;
}

// Returns a string literal, which the caller need not free. Unknown has no table entry and so
// reaches the empty name.
const char* cmdSetNameOf(CmdSetKind kind) {
    for (const NamedKind& entry : kNames) {
        if (entry.kind == kind) {
            return entry.name;
        }
    }
    return "";
}

// A reply may hold a generated private key or a decrypted secret.
CmdSet::~CmdSet() {
    if (m_inData) {
        // A plain memset on memory about to be freed may be optimised away. The length is a public
        // member, so the minimum keeps the wipe inside the buffer.
        OPENSSL_cleanse(m_inData.get(), std::min(m_inDataLen, kInDataSize));
    }
}

COSAPI_RET CmdSet::resetInData() {
    if (!m_inData) {
        m_inData.reset(new unsigned char[kInDataSize]);
    }
    // Needed on every call: after a 2-byte reply the length is 2, and a 3-byte reply would be
    // refused.
    m_inDataLen = kInDataSize;
    return cosret::OK;
}

COSAPI_RET CmdSet::storeInData(const unsigned char* data, unsigned long length) {
    if (!m_inData) {
        m_inDataLen = length;
        return cosret::OK;
    }
    // The first test honours a capacity the caller lowered, the second guards against one raised
    // past the allocation. A refusal leaves buffer and length as they were.
    if (length > m_inDataLen || length > kInDataSize) {
        return cosret::BUFFER_TOO_SMALL;
    }
    // memcpy must not be given a null pointer even for zero bytes, which an empty reply may bring.
    if (length != 0) {
        std::memcpy(m_inData.get(), data, length);
    }
    m_inDataLen = length;
    return cosret::OK;
}
