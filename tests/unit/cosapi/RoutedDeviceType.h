#ifndef TESTS_UNIT_COSAPI_ROUTEDDEVICETYPE_H
#define TESTS_UNIT_COSAPI_ROUTEDDEVICETYPE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "emulator/devices/UserDevice.h"

namespace cosapitest {

// The row's device type of the I/O layer, served by one emulated device: a connection by
// COS type reaches it as it would reach the real link.
class RoutedDeviceType {
  public:
    RoutedDeviceType(_DEV_DEVTYPE type, emu::UserDevice& target) : m_type(type) {
        s_target = &target;
        if (target.device() == nullptr) {
            ADD_FAILURE() << "the target has no device type of its own";
            return;
        }
        // The target's own functions, but for the connection, which lands on the target.
        DevFuncList list = *target.device()->funcList;
        list.Connect = connect;
        EXPECT_EQ(DeviceIo_AddUserDeviceType(type, &list), devio::OK);
    }
    ~RoutedDeviceType() {
        DeviceIo_DeleteUserDeviceType(m_type);
        s_target = nullptr;
    }
    RoutedDeviceType(const RoutedDeviceType&) = delete;
    RoutedDeviceType& operator=(const RoutedDeviceType&) = delete;

    // The path a test's `name` stands for: the name with the number of the device the
    // routes lead to. The library keeps what a device's link owed by its path for the
    // process, so an earlier test's device that was left owing (one that never answered)
    // does not reach this test's, whatever ran before it; every connection of the test to
    // the same device meets what the others owed.
    static std::string pathOf(const char* name) {
        return s_target == nullptr ? name
                                   : std::string(name) + "@" + std::to_string(s_target->number());
    }

  private:
    static DEVIO_RET connect(const char*, void*, void** transportHandle) {
        *transportHandle = s_target;
        return devio::OK;
    }
    static inline emu::UserDevice* s_target = nullptr;
    _DEV_DEVTYPE m_type;
};

// Connects `type` on the routed device named `name` (at its path, pathOf), as an
// application connects an element the enumeration reported.
inline COSAPI_RET connectByType(_COSAPI_COSTYPE type, const char* name, _cosDeviceContext* ctx,
                                void** handle) {
    _COSAPI_ENUM_ELEMENT element{};
    element.nCOSType = type;
    const std::string path = RoutedDeviceType::pathOf(name);
    std::strncpy(element.szDevName, path.c_str(), sizeof(element.szDevName) - 1);
    return COSAPI_Connect(&element, ctx, handle);
}

// A connection of `type` over `line`, which the device type `devType` reaches, with a
// time limit of `timeoutMs` on each transfer; closed when it ends.
class RoutedConnection {
  public:
    RoutedConnection(emu::UserDevice& line, _DEV_DEVTYPE devType, _COSAPI_COSTYPE type,
                     const char* name, uint64_t timeoutMs = 300)
        : m_route(devType, line), m_type(type), m_name(name) {
        m_ctx.timeoutEnabled = 1;
        m_ctx.timeout = timeoutMs;
        EXPECT_EQ(connectByType(type, name, &m_ctx, &m_handle), cosret::OK);
    }
    ~RoutedConnection() { close(); }
    RoutedConnection(const RoutedConnection&) = delete;
    RoutedConnection& operator=(const RoutedConnection&) = delete;

    void* handle() const { return m_handle; }
    _cosDeviceContext* ctx() { return &m_ctx; }

    // Closes the connection and at once opens a new one to the same device, as a program
    // does that reconnects after a failed call; a connection whose set-up fails while an
    // earlier answer is still on its way is tried again, as such a program would.
    void reconnect() {
        constexpr int kAttempts = 3;
        close();
        COSAPI_RET ret = cosret::UNKOWN;
        for (int attempt = 0; attempt < kAttempts && ret != cosret::OK; ++attempt) {
            ret = connectByType(m_type, m_name.c_str(), &m_ctx, &m_handle);
        }
        EXPECT_EQ(ret, cosret::OK);
    }

  private:
    void close() {
        if (m_handle != nullptr) {
            EXPECT_EQ(COSAPI_DisConnect(m_handle, &m_ctx), cosret::OK);
            m_handle = nullptr;
        }
    }

    RoutedDeviceType m_route;
    _COSAPI_COSTYPE m_type;
    std::string m_name;
    _cosDeviceContext m_ctx{};
    void* m_handle = nullptr;
};

}  // namespace cosapitest

#endif
