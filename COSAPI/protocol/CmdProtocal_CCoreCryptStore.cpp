/*
 * Answers both framing calls with an error code, touching neither the buffers nor the length.
 */
#include "COSAPI/protocol/CmdProtocal_CCoreCryptStore.h"

COSAPI_RET CmdProtocal_CCoreCryptStore::wrapCmd(const CmdCryptParam*, ProtocalParam*,
                                                const CmdSet* command, unsigned char*,
                                                unsigned long*) {
    // A null command is told apart from an unsupported one, so callers can distinguish the two
    // cases.
    return command == nullptr ? cosret::ARGUMENTBAD : cosret::CMDSET_NOT_SUPPORT;
}

COSAPI_RET CmdProtocal_CCoreCryptStore::unwrapCmd(const CmdCryptParam*, ProtocalParam*,
                                                  const unsigned char*, unsigned long,
                                                  CmdSet* reply) {
    return reply == nullptr ? cosret::ARGUMENTBAD : cosret::CMDSET_NOT_SUPPORT;
}
