/*
 * Each function opens one device of the given types through a local moh::Connection, then issues a
 * single library command on its handle. The first status that is not OK ends the call and is
 * returned unchanged.
 */
#include <cstdio>
#include <vector>

#include "tools/common/TestFPModuleUpdate.h"
#include "tools/common/TestMOHModule.h"
#include "tools/common/TestMOHModuleSupport.h"
#include "tools/common/TestUtil.h"

// The module's firmware: cleared, the module sent to its loader, or replaced through it.
namespace trftools {

COSAPI_RET test_moh_clear_cos(const _COSAPI_COSTYPE* types, uint64_t count) {
    moh::Connection module;
    const COSAPI_RET ret = module.openFirstOf(types, count);
    return ret != cosret::OK ? ret : COSAPI_FPModule_ClearCOS(module.handle(), nullptr);
}

COSAPI_RET test_moh_to_loader(const _COSAPI_COSTYPE* types, uint64_t count) {
    moh::Connection module;
    const COSAPI_RET ret = module.openFirstOf(types, count);
    return ret != cosret::OK ? ret : COSAPI_FPModule_ToLoader(module.handle(), nullptr, 0, 0);
}

COSAPI_RET test_moh_update_cos(const _COSAPI_COSTYPE* types, uint64_t count) {
    char path[kPathSize];
    COSAPI_RET ret =
        test_util_expand_path_to_absolute("./fpcos/FPCOS_Update.bin", path, sizeof(path));
    if (ret != cosret::OK) {
        return ret;
    }
    std::printf("reading COS file: %s\n", path);
    std::vector<uint8_t> image;
    // The image is read before any device is opened, so an unreadable file ends the call without a
    // connection.
    ret = readWholeFile(path, &image);
    // Declared outside the condition because the handle is still needed by the update call at the
    // end.
    moh::Connection loader;
    if (ret == cosret::OK) {
        ret = loader.openFirstOf(types, count);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    return COSAPI_FPModule_UpdateCOS(loader.handle(), nullptr, image.data(), image.size(),
                                     test_key_update_callback, nullptr);
}

}  // namespace trftools
