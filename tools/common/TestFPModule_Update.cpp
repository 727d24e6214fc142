#include <cstdio>
#include <cstring>

#include "tools/common/TestFPModuleUpdate.h"
#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

constexpr unsigned long kProgressDone = 100;

// Module kinds whose loader is reached by its own COS type.
struct LoaderOfKind {
    uint32_t kind;
    _COSAPI_COSTYPE loader;
};
constexpr LoaderOfKind kUpdateLoaders[] = {
    {1, HID_EWALLET_NIMBA_LOADER},
    {9, HID_NOVAQ7_LOADER},
    {11, HID_WBF_LOADER},
};
constexpr LoaderOfKind kDownloadLoaders[] = {
    {12, CCID_FP_LOADER},
};

template <size_t N>
COSAPI_RET openLoader(const LoaderOfKind (&loaders)[N], uint32_t kind, void** handle) {
    for (const LoaderOfKind& entry : loaders) {
        if (entry.kind == kind) {
            return openDevice(handle, entry.loader);
        }
    }
    return cosret::NOT_SUPPORTED;
}

void printProgress(const char* what, unsigned long progress) {
    std::printf("\r%s progress: %zd%%", what, static_cast<size_t>(progress));
    std::fflush(stdout);
    if (progress == kProgressDone) {
        std::printf("\n");
    }
}

}  // namespace

COSAPI_RET procedurePath(const char* directory, const char* name,
                         char (&path)[kProcedurePathSize]) {
    if (directory == nullptr || name == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const int length = std::snprintf(path, sizeof(path), "%s%s", directory, name);
    return length >= 0 && static_cast<size_t>(length) < sizeof(path) ? cosret::OK
                                                                     : cosret::BUFFER_TOO_SMALL;
}

COSAPI_RET readWholeFile(const char* path, std::vector<uint8_t>* data) {
    size_t size = 0;
    COSAPI_RET ret = readFile(path, nullptr, &size);
    if (ret != cosret::OK) {
        return ret;
    }
    data->resize(size);
    ret = readFile(path, data->data(), &size);
    data->resize(ret == cosret::OK ? size : 0);
    return ret;
}

void test_key_update_callback(void*, unsigned long progress) {
    printProgress("update", progress);
}

void test_key_download_cos_callback(void*, unsigned long progress) {
    printProgress("download", progress);
}

COSAPI_RET test_key_update_cos(uint32_t kind, const char* directory) {
    char path[kProcedurePathSize];
    COSAPI_RET ret = procedurePath(directory, "fpcos/FPCOS_Update.bin", path);
    std::vector<uint8_t> image;
    if (ret == cosret::OK) {
        ret = readWholeFile(path, &image);
    }
    void* handle = nullptr;
    if (ret == cosret::OK) {
        ret = openLoader(kUpdateLoaders, kind, &handle);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    ret = COSAPI_FPModule_UpdateCOS(handle, nullptr, image.data(), image.size(),
                                    test_key_update_callback, nullptr);
    COSAPI_DisConnect(handle, nullptr);
    return ret;
}

COSAPI_RET test_key_download_cos(uint32_t kind, const char* directory) {
    char path[kProcedurePathSize];
    COSAPI_RET ret = procedurePath(directory, "fpcos/FPCOS_Combine.bin", path);
    std::vector<uint8_t> image;
    if (ret == cosret::OK) {
        ret = readWholeFile(path, &image);
    }
    void* handle = nullptr;
    if (ret == cosret::OK) {
        ret = openLoader(kDownloadLoaders, kind, &handle);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    ret = COSAPI_FPModule_DownloadCOS(handle, nullptr, image.data(), image.size(),
                                      test_key_download_cos_callback, nullptr);
    if (ret == cosret::OK) {
        std::printf("!! PLEASE RESTART OPERATING SYSTEM !!\n");
    }
    COSAPI_DisConnect(handle, nullptr);
    return ret;
}

}  // namespace trftools
