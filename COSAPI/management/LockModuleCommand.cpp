/*
 * Supplies the steps on either side of an exchange with a lock module: prepare builds the command
 * package and readies the reply, and acknowledgement judges the reply once the transport has
 * filled it.
 */
#include "COSAPI/management/LockModuleCommand.h"

#include "COSAPI/protocol/RecvParser_LockModule.h"

namespace lock_module {

COSAPI_RET prepare(CmdSet_LockModule& command, CmdSet_LockModule& reply, unsigned char code,
                   const unsigned char* data, unsigned long length) {
    static constexpr unsigned char kEveryAddress[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const COSAPI_RET ret =
        command.compose_package(PACKAGE_COMMAND, kEveryAddress, code, data, length);
    // If composing fails, the reply is not reset and the caller gets the composing error.
    return ret != cosret::OK ? ret : reply.resetInData();
}

COSAPI_RET acknowledgement(const CmdSet_LockModule& reply) {
    if (reply.m_type != PACKAGE_ACK) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    return RecvParser_LockModule::receiveData2COSRet(reply.m_code);
}

}  // namespace lock_module
