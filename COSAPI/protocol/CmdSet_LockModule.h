#ifndef COSAPI_PROTOCOL_CMDSET_LOCKMODULE_H
#define COSAPI_PROTOCOL_CMDSET_LOCKMODULE_H

#include <cstdint>

#include "COSAPI/protocol/CmdSet.h"
#include "COSAPI/protocol/ProtocolBytes.h"

enum _PackageType : uint32_t {
    PACKAGE_COMMAND = 1,
    PACKAGE_DATA = 2,
    PACKAGE_END_OF_DATA = 3,
    PACKAGE_ACK = 4,
};

// One package of a fingerprint lock module; a reply package refills the same fields.
class CmdSet_LockModule : public CmdSet {
  public:
    CmdSet_LockModule() : CmdSet(CmdSetKind::LockModule) {}
    ~CmdSet_LockModule() override = default;

    // `address` points to 4 bytes; the data is copied.
    COSAPI_RET compose_package(_PackageType type, const unsigned char* address, unsigned char code,
                               const unsigned char* data, unsigned long length);

    // 0 until composed.
    _PackageType m_type = static_cast<_PackageType>(0);
    unsigned char m_address[4] = {};
    // Instruction code of a command, confirmation code of an acknowledgement.
    unsigned char m_code = 0;
    protocol::Bytes m_data;
};

#endif
