/*
 * Carries out the firmware procedures on a fingerprint module: switching to the loader, updating,
 * clearing, downloading and writing the serial number. Each procedure opens the module or its
 * loader for the given kind, makes its COSAPI calls and disconnects. Their files are found through
 * procedurePath under the caller's directory. Clearing stores the serial number in a file that
 * test_key_write_sn reads afterwards, so a full replacement runs clear, download and write in that
 * order.
 */
#include <cstdio>
#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "tools/common/TestFPModuleUpdate.h"
#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

constexpr unsigned long kProgressDone = 100;
constexpr uint32_t kLoaderStartMs = 1000;
constexpr uint32_t kClearSettleMs = 2000;
constexpr uint32_t kBaudSwitchMs = 3000;
constexpr uint32_t kFastBaudRate = 115200;
constexpr size_t kSerialShown = 16;
constexpr size_t kSerialRoom = 32;
constexpr char kSerialFile[] = "fpcos/sn";
constexpr char kRestartNotice[] = "!! PLEASE RESTART OPERATING SYSTEM !!";

// Module kinds whose loader is reached by its own COS type.
struct LoaderOfKind {
    _FPMODULE_TYPE kind;
    _COSAPI_COSTYPE loader;
};
constexpr LoaderOfKind kUpdateLoaders[] = {
    {FPMODULE_USB, HID_EWALLET_NIMBA_LOADER},
    {FPMODULE_NOVAQ7_LOADER, HID_NOVAQ7_LOADER},
    {FPMODULE_WBF_LOADER, HID_WBF_LOADER},
};
constexpr LoaderOfKind kDownloadLoaders[] = {
    {FPMODULE_DOWNLOAD, CCID_FP_LOADER},
};

COSAPI_RET openKind(_FPMODULE_TYPE kind, void** handle) {
    return openFpModule(kind, handle, nullptr, 0, 0, nullptr);
}

// The serial modules' loaders are module kinds of their own.
COSAPI_RET openUpdateLoader(_FPMODULE_TYPE kind, void** handle) {
    // These two kinds are turned into another module kind and opened by openKind, before the table
    // of COS types is searched.
    if (kind == FPMODULE_SERIAL_AUTO) {
        return openKind(FPMODULE_SERIAL_LOADER, handle);
    }
    if (kind == FPMODULE_G742) {
        return openKind(FPMODULE_G742_LOADER_UPDATE, handle);
    }
    for (const LoaderOfKind& entry : kUpdateLoaders) {
        if (entry.kind == kind) {
            return openDevice(handle, entry.loader);
        }
    }
    return cosret::NOT_SUPPORTED;
}

// The G742 loader answers at 9600 baud first and is switched to the fast rate.
COSAPI_RET openDownloadLoader(_FPMODULE_TYPE kind, void** handle) {
    if (kind == FPMODULE_G742) {
        void* slow = nullptr;
        COSAPI_RET ret = openKind(FPMODULE_G742_LOADER_9600, &slow);
        if (ret != cosret::OK) {
            return ret;
        }
        ret = COSAPI_SwitchSerialParameter(slow, nullptr, kFastBaudRate, 0, 3, 0, 0);
        // The pause and the disconnect happen even if the switch failed. The slow handle is closed
        // before the module is opened again at the new rate.
        CommUtil_Sleep(kBaudSwitchMs);
        COSAPI_DisConnect(slow, nullptr);
        return ret != cosret::OK ? ret : openKind(FPMODULE_G742_LOADER, handle);
    }
    for (const LoaderOfKind& entry : kDownloadLoaders) {
        if (entry.kind == kind) {
            return openDevice(handle, entry.loader);
        }
    }
    return cosret::NOT_SUPPORTED;
}

// Shows the module's versions and keeps its serial number in the procedures' file.
COSAPI_RET saveSerialNumber(void* handle, const char* directory) {
    _COSAPI_DevInfo info{};
    // A module that does not answer is no error here: the file keeps what it held, and
    // test_key_clear_cos goes on to clear.
    if (COSAPI_GetDeviceInfo(handle, nullptr, devinfo::SERIAL_NUMBER | devinfo::COS_VERSION,
                             &info) != cosret::OK) {
        return cosret::OK;
    }
    std::printf("COS Version: ");
    print_buf(info.pbCOSVersion, sizeof(info.pbCOSVersion));
    std::printf("\nSN: ");
    print_buf(info.pbSerialNumber, kSerialShown);
    std::printf("\n");
    char path[kProcedurePathSize];
    const COSAPI_RET ret = procedurePath(directory, kSerialFile, path);
    // A failed write is passed on, which keeps test_key_clear_cos from clearing the module.
    return ret != cosret::OK ? ret : writeFile(path, info.pbSerialNumber, kSerialShown);
}

void printProgress(const char* what, unsigned long progress) {
    // The carriage return redraws the same line, so the output is flushed by hand and the line is
    // ended only at exactly 100.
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
    // No separator is added, so the directory must end in a slash: /opt/ and fpcos/sn give
    // /opt/fpcos/sn. snprintf returns the length the whole text needs, so a result equal to the
    // buffer size already means a cut path.
    const int length = std::snprintf(path, sizeof(path), "%s%s", directory, name);
    return length >= 0 && static_cast<size_t>(length) < sizeof(path) ? cosret::OK
                                                                     : cosret::BUFFER_TOO_SMALL;
}

void test_key_update_callback(void*, unsigned long progress) {
    printProgress("update", progress);
}

void test_key_download_cos_callback(void*, unsigned long progress) {
    printProgress("download", progress);
}

// The module's answer to the switch is reported, not dropped.
COSAPI_RET test_key_to_loader(_FPMODULE_TYPE kind) {
    void* handle = nullptr;
    COSAPI_RET ret = openKind(kind, &handle);
    if (ret != cosret::OK) {
        return ret;
    }
    ret = COSAPI_FPModule_ToLoader(handle, nullptr, 0, 0);
    // The wait runs on failure too and gives the loader time to start before a caller opens it.
    CommUtil_Sleep(kLoaderStartMs);
    COSAPI_DisConnect(handle, nullptr);
    return ret;
}

COSAPI_RET test_key_update_cos(_FPMODULE_TYPE kind, const char* directory) {
    char path[kProcedurePathSize];
    COSAPI_RET ret = procedurePath(directory, "fpcos/FPCOS_Update.bin", path);
    std::vector<uint8_t> image;
    if (ret == cosret::OK) {
        // The image is read before the loader is opened, so a missing or unreadable file leaves
        // the device untouched.
        ret = readWholeFile(path, &image);
    }
    void* handle = nullptr;
    if (ret == cosret::OK) {
        ret = openUpdateLoader(kind, &handle);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    ret = COSAPI_FPModule_UpdateCOS(handle, nullptr, image.data(), image.size(),
                                    test_key_update_callback, nullptr);
    COSAPI_DisConnect(handle, nullptr);
    return ret;
}

COSAPI_RET test_key_clear_cos(_FPMODULE_TYPE kind, const char* directory) {
    void* handle = nullptr;
    COSAPI_RET ret = openKind(kind, &handle);
    if (ret != cosret::OK) {
        return ret;
    }
    // The serial number is read out before the clearing, because test_key_write_sn later needs the
    // file this leaves behind.
    ret = saveSerialNumber(handle, directory);
    if (ret == cosret::OK) {
        ret = COSAPI_FPModule_ClearCOS(handle, nullptr);
    }
    if (ret == cosret::OK) {
        CommUtil_Sleep(kClearSettleMs);
    }
    COSAPI_DisConnect(handle, nullptr);
    if (ret == cosret::OK) {
        std::puts(kRestartNotice);
    }
    return ret;
}

COSAPI_RET test_key_download_cos(_FPMODULE_TYPE kind, const char* directory) {
    char path[kProcedurePathSize];
    COSAPI_RET ret = procedurePath(directory, "fpcos/FPCOS_Combine.bin", path);
    std::vector<uint8_t> image;
    if (ret == cosret::OK) {
        ret = readWholeFile(path, &image);
    }
    void* handle = nullptr;
    if (ret == cosret::OK) {
        // For a G742 this takes two connections and a pause of three seconds, so it comes last,
        // once the image has been read.
        ret = openDownloadLoader(kind, &handle);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    ret = COSAPI_FPModule_DownloadCOS(handle, nullptr, image.data(), image.size(),
                                      test_key_download_cos_callback, nullptr);
    if (ret == cosret::OK) {
        std::puts(kRestartNotice);
    }
    COSAPI_DisConnect(handle, nullptr);
    return ret;
}

COSAPI_RET test_key_write_sn(_FPMODULE_TYPE kind, const char* directory) {
    char path[kProcedurePathSize];
    COSAPI_RET ret = procedurePath(directory, kSerialFile, path);
    if (ret != cosret::OK) {
        return ret;
    }
    uint8_t serial[kSerialRoom];
    size_t length = sizeof(serial);
    ret = readFile(path, serial, &length);
    // Path, buffer and length are all valid here, so ARGUMENTBAD from readFile is taken to mean
    // that the file could not be opened.
    if (ret == cosret::ARGUMENTBAD) {
        std::puts("NO Serial Number file, error");
        return cosret::FILE_NOT_FOUND;
    }
    void* handle = nullptr;
    if (ret == cosret::OK) {
        ret = openKind(kind, &handle);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // length is now the number of bytes read, at most 32; a file written by saveSerialNumber gives
    // 16.
    ret = COSAPI_FPModule_WriteSN(handle, nullptr, reinterpret_cast<unsigned long>(serial), length);
    if (ret == cosret::OK) {
        // Calibration runs only once the serial number has been accepted, and its result becomes
        // the result of the procedure.
        ret = COSAPI_CalibrateFP(handle, nullptr);
    }
    COSAPI_DisConnect(handle, nullptr);
    return ret;
}

}  // namespace trftools
