/*
 * Clears or exports the firmware log of a module of one of the listed USB types. An export opens
 * the module, makes sure the file can be written, then reads the log and stores it.
 */
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "tools/common/TestFPModuleQC.h"
#include "tools/common/TestFirmwareLog.h"
#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

const _COSAPI_COSTYPE kLogModules[] = {USB_MOC_DATA_INTER_TR560, USB_MOC_DATA_COMMON_160,
                                       USB_MOC_DATA_COMMON_96};

}  // namespace

COSAPI_RET test_fpmodule_clear_firmware_log() {
    return fwlog::clear(kLogModules, std::size(kLogModules));
}

COSAPI_RET test_fpmodule_export_firmware_log(const _testContext* context) {
    if (context == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const std::string path = std::string(context->appDir) + "firmware_log.txt";
    key::KeyModule m;
    COSAPI_RET ret = fwlog::openModule(&m, kLogModules, std::size(kLogModules));
    if (ret != cosret::OK) {
        return ret;
    }
    // Writing the file empty first makes an unusable path fail before the log is read; a path of
    // kPathSize characters or more is refused the same way.
    if (path.size() >= kPathSize || writeFile(path.c_str(), nullptr, 0) != cosret::OK) {
        std::printf("打开文件失败\n");
        return cosret::FILE_NOT_FOUND;
    }
    std::vector<uint8_t> log;
    ret = fwlog::readLog(m.handle(), &log);
    // What was read before a failure is kept.
    const COSAPI_RET stored = writeFile(path.c_str(), log.data(), log.size());
    // A read failure outranks the status of the write.
    return ret != cosret::OK ? ret : stored;
}

}  // namespace trftools
