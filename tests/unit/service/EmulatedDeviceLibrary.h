#ifndef TESTS_UNIT_SERVICE_EMULATEDDEVICELIBRARY_H
#define TESTS_UNIT_SERVICE_EMULATEDDEVICELIBRARY_H

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "COSAPI/management/DevAPI_WBFFPLoader2.h"
#include "tests/unit/deviceio/UsbTestSupport.h"
#include "tests/unit/service/FakeDeviceLibrary.h"
#include "tests/unit/transport/TransportTestSupport.h"

namespace svctest {

// The fake library with its connection, version, to-loader and update calls made
// for real on the emulated module: the module is a TR560 data module (0xC2), its
// loader a TR560 loader (0xB9). It records the update's progress reports.
class EmulatedDeviceLibrary : public FakeDeviceLibrary {
  public:
    explicit EmulatedDeviceLibrary(emu::ModuleEmulator& module) : m_module(module) {}

    std::vector<unsigned long> progress;

    COSAPI_RET enumDevice(const _cosDeviceContext*, _COSAPI_ENUM_ELEMENT* out,
                          unsigned long* count) override {
        calls.push_back("enum");
        DeviceIoEnumElement found[4];
        size_t n = 4;
        if (DeviceIo_EnumDevice_Ex(nullptr, found, &n) != devio::OK) {
            n = 0;
        }
        const unsigned long capacity = *count;
        *count = std::min<unsigned long>(n, capacity);
        for (unsigned long i = 0; i < *count; ++i) {
            out[i] = element(m_module.inLoader() ? 0xB9 : 0xC2, found[i].name);
        }
        return cosret::OK;
    }
    COSAPI_RET connect(const _COSAPI_ENUM_ELEMENT* e, const _cosDeviceContext* ctx,
                       void** handle) override {
        note("connect", ctx);
        // The module's own type finds its loader: it does not run its firmware.
        if (e->nCOSType == 0xC2 && m_module.inLoader()) {
            return cosret::DEV_STATE_INVALID;
        }
        DeviceIoHandle* device = transporttest::connectOnlyDevice();
        if (device == nullptr) {
            return cosret::CONNECT_FAIL;
        }
        ++openHandles;
        *handle = device;
        return cosret::OK;
    }
    COSAPI_RET disConnect(void* handle, const _cosDeviceContext* ctx) override {
        note("disconnect", ctx);
        --openHandles;
        DeviceIo_DisConnect_Ex(static_cast<DeviceIoHandle*>(handle), nullptr);
        return cosret::OK;
    }
    COSAPI_RET getDeviceInfo(void* handle, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* out) override {
        note("info", ctx);
        *out = _COSAPI_DevInfo{};
        transporttest::Exchange version(0xA9);
        const COSAPI_RET ret = version.run(m_transport, handle, *ctx);
        if (ret != cosret::OK || flags != devinfo::FIRMWARE_VERSION) {
            return ret != cosret::OK ? ret : cosret::NOT_SUPPORTED;
        }
        std::memcpy(out->szFirmwareVersion, version.reply.m_inData.get(),
                    std::min<unsigned long>(version.reply.m_inDataLen, 127));
        return cosret::OK;
    }
    COSAPI_RET toLoader(void* handle, const _cosDeviceContext* ctx) override {
        note("toLoader", ctx);
        return switchToLoader(handle, *ctx, wbf_family::kToLoaderGuard);
    }
    COSAPI_RET toLoaderV2(void* handle, const _cosDeviceContext* ctx) override {
        note("toLoaderV2", ctx);
        return switchToLoader(handle, *ctx, wbf_family::kToLoaderGuardV2);
    }
    COSAPI_RET updateCOS(void* handle, const _cosDeviceContext* ctx, const unsigned char* image,
                         unsigned long length, COSAPI_ProgressCallback callback,
                         void* user) override {
        note("update", ctx);
        m_restarting = m_module.deviceId();
        m_callback = callback;
        m_user = user;
        DevAPI_WBFFPLoader2 loader(&m_transport);
        return loader.updateCOS(handle, ctx, image, length, &EmulatedDeviceLibrary::report,
                                static_cast<void*>(this), DevAPI_WBFFPLoader2::kUpdateTypeLoader);
    }
    // The service's pauses are shortened. After a switch to the loader or an update the
    // module has restarted when it is on the bus as another device, however late its
    // restart began; otherwise when one device is there.
    void sleep(uint32_t milliseconds) override {
        slept += milliseconds;
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<uint32_t>(milliseconds, 150)));
        const std::optional<usbemu::DeviceId> before = std::exchange(m_restarting, std::nullopt);
        usbtest::eventually([&] {
            DeviceIoEnumElement found[4];
            size_t n = 4;
            return (!before || m_module.deviceId() != *before) &&
                   DeviceIo_EnumDevice_Ex(nullptr, found, &n) == devio::OK && n == 1;
        });
    }

  private:
    static void report(void* self, unsigned long percent) {
        auto* library = static_cast<EmulatedDeviceLibrary*>(self);
        library->progress.push_back(percent);
        if (library->m_callback != nullptr) {
            library->m_callback(library->m_user, percent);
        }
    }
    COSAPI_RET switchToLoader(void* handle, const _cosDeviceContext& ctx,
                              const uint8_t (&guard)[4]) {
        m_restarting = m_module.deviceId();
        transporttest::Exchange toLoader(0xFD, guard, sizeof(guard));
        const COSAPI_RET ret = toLoader.run(m_transport, handle, ctx);
        // The module may leave the bus before its answer is read.
        return ret == cosret::COMMUNICATE_FAIL ? cosret::OK : ret;
    }

    emu::ModuleEmulator& m_module;
    // The module's device before the command that restarts it, until a pause sees it back.
    std::optional<usbemu::DeviceId> m_restarting;
    BaseAPIEx_WBFKey m_transport{1};
    COSAPI_ProgressCallback m_callback = nullptr;
    void* m_user = nullptr;
};

}  // namespace svctest

#endif
