#include "COSAPI/management/LockModuleCommand.h"

namespace lock_module {

COSAPI_RET prepare(CmdSet_LockModule& command, CmdSet_LockModule& reply, unsigned char code,
                   const unsigned char* data, unsigned long length) {
    static constexpr unsigned char kEveryAddress[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const COSAPI_RET ret =
        command.compose_package(PACKAGE_COMMAND, kEveryAddress, code, data, length);
    return ret != cosret::OK ? ret : reply.resetInData();
}

}  // namespace lock_module
