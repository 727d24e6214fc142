#include <cstdio>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "tools/common/TestFPModuleUpdate.h"
#include "tools/common/TestUtil.h"

// The firmware update of one serial G742 module at the port the stage file names: the
// module is sent to its loader, the loader takes the image that fits its version, and
// the module is checked once it runs again.
namespace trftools {

namespace {

constexpr uint32_t kSettleMs = 1000;
constexpr size_t kUpdateRetries = 10;
constexpr size_t kSerialShown = 16;
constexpr unsigned int kModuleInfo = devinfo::SERIAL_NUMBER | devinfo::COS_VERSION;

COSAPI_RET openAt(_FPMODULE_TYPE kind, const char* path, void** handle) {
    return openFpModule(kind, handle, nullptr, 0, 0, path);
}

COSAPI_RET failed(COSAPI_RET ret) {
    std::puts("================ Update Failed ================");
    return ret;
}

// The first version byte is not shown as the module reports it.
void printModuleInfo(void* handle) {
    _COSAPI_DevInfo info{};
    if (COSAPI_GetDeviceInfo(handle, nullptr, kModuleInfo, &info) != cosret::OK) {
        return;
    }
    info.pbCOSVersion[0] = 0;
    std::printf("COS Version: ");
    print_buf(info.pbCOSVersion, sizeof(info.pbCOSVersion));
    std::printf("\nSN: ");
    print_buf(info.pbSerialNumber, kSerialShown);
    std::printf("\n");
}

// A running module is sent to its loader; one that does not answer may be there already.
void sendToLoader(const char* path) {
    void* handle = nullptr;
    if (openAt(FPMODULE_G742, path, &handle) != cosret::OK) {
        std::puts("get device info failed");
        return;
    }
    printModuleInfo(handle);
    std::puts("get device info success");
    COSAPI_FPModule_ToLoader(handle, nullptr, 0, 0);
    CommUtil_Sleep(kSettleMs);
    std::puts("restore firmware success");
    COSAPI_DisConnect(handle, nullptr);
}

// The image for the loader's version: "0" and "4" each have their own.
COSAPI_RET imageFor(void* loader, const char* directory, std::vector<uint8_t>* image) {
    _COSAPI_DevInfo info{};
    COSAPI_RET ret = COSAPI_GetDeviceInfo(loader, nullptr, devinfo::COS_VERSION, &info);
    if (ret != cosret::OK) {
        std::puts("get device info failed");
        return ret;
    }
    const char* name = info.pbCOSVersion[0] == '0'   ? "fpcos/FPCOS_Update_part0.bin"
                       : info.pbCOSVersion[0] == '4' ? "fpcos/FPCOS_Update_part1.bin"
                                                     : nullptr;
    if (name == nullptr) {
        std::puts("fw version invalid");
        return cosret::IN_DATA_INVALID;
    }
    char path[kProcedurePathSize];
    ret = procedurePath(directory, name, path);
    if (ret == cosret::OK) {
        ret = readWholeFile(path, image);
    }
    if (ret == cosret::OK) {
        std::puts("read firmware success");
    }
    return ret;
}

// The loader's update; `*fatal` when retrying cannot help.
COSAPI_RET updateThroughLoader(void* loader, const char* directory, bool* fatal) {
    std::vector<uint8_t> image;
    COSAPI_RET ret = imageFor(loader, directory, &image);
    if (ret != cosret::OK) {
        *fatal = true;
        return ret;
    }
    return COSAPI_FPModule_UpdateCOS(loader, nullptr, image.data(), image.size(),
                                     test_key_update_callback, nullptr);
}

COSAPI_RET checkRunning(const char* path) {
    void* handle = nullptr;
    COSAPI_RET ret = openAt(FPMODULE_G742, path, &handle);
    if (ret != cosret::OK) {
        ret = openAt(FPMODULE_G742, path, &handle);
    }
    if (ret != cosret::OK) {
        std::puts("get device info failed");
        return failed(ret);
    }
    printModuleInfo(handle);
    COSAPI_DisConnect(handle, nullptr);
    std::puts("================ Update success ================");
    return cosret::OK;
}

}  // namespace

COSAPI_RET test_g742_fp_module_update(const _testContext* context) {
    if (context == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    _updateContext record{};
    COSAPI_RET ret = test_g742_get_stage(&record, context->appDir);
    if (ret != cosret::OK) {
        return failed(ret);
    }
    for (size_t attempt = 0;; ++attempt) {
        sendToLoader(record.path);
        void* loader = nullptr;
        if (openAt(FPMODULE_G742_LOADER_UPDATE, record.path, &loader) != cosret::OK) {
            return checkRunning(record.path);
        }
        bool fatal = false;
        ret = updateThroughLoader(loader, context->appDir, &fatal);
        if (ret == cosret::OK) {
            CommUtil_Sleep(kSettleMs);
            std::puts("update success");
        }
        COSAPI_DisConnect(loader, nullptr);
        if (ret == cosret::OK) {
            return checkRunning(record.path);
        }
        if (fatal) {
            return failed(ret);
        }
        if (attempt + 1 >= kUpdateRetries) {
            std::puts("update failed");
            return failed(ret);
        }
        std::printf("retry %zd\n", attempt + 1);
        CommUtil_Sleep(kSettleMs);
    }
}

}  // namespace trftools
