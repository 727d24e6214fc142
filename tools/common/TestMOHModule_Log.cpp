#include <cstdio>
#include <vector>

#include "tools/common/TestFirmwareLog.h"
#include "tools/common/TestMOHModule.h"
#include "tools/common/TestMOHModuleSupport.h"
#include "tools/common/TestUtil.h"

// The module's firmware log, read out in blocks or cleared.
namespace trftools {

COSAPI_RET test_moh_clear_firmware_log(const _COSAPI_COSTYPE* types, uint64_t count) {
    return fwlog::clear(types, count);
}

// The file holds exactly the bytes the module sent and is written whole at the end,
// also when the reading stopped early.
COSAPI_RET test_moh_export_firmware_log(const _COSAPI_COSTYPE* types, uint64_t count) {
    moh::Connection module;
    COSAPI_RET ret = fwlog::openModule(&module, types, count);
    if (ret != cosret::OK) {
        return ret;
    }
    char path[kPathSize];
    ret = test_util_expand_path_to_absolute("firmware_log.txt", path, sizeof(path));
    if (ret != cosret::OK) {
        std::puts("打开文件失败");
        return ret;
    }
    std::vector<uint8_t> log;
    ret = fwlog::readLog(module.handle(), &log);
    const COSAPI_RET written = writeFile(path, log.data(), log.size());
    if (written != cosret::OK) {
        std::puts("打开文件失败");
    }
    return ret != cosret::OK ? ret : written;
}

}  // namespace trftools
