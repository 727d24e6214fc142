#ifndef TESTS_UNIT_COSAPI_ROUTEDDEVICETYPE_H
#define TESTS_UNIT_COSAPI_ROUTEDDEVICETYPE_H

#include <gtest/gtest.h>

#include <cstring>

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

  private:
    static DEVIO_RET connect(const char*, void*, void** transportHandle) {
        *transportHandle = s_target;
        return devio::OK;
    }
    static inline emu::UserDevice* s_target = nullptr;
    _DEV_DEVTYPE m_type;
};

// Connects `type` on the device named `name`, as an application connects an element
// the enumeration reported.
inline COSAPI_RET connectByType(_COSAPI_COSTYPE type, const char* name, _cosDeviceContext* ctx,
                                void** handle) {
    _COSAPI_ENUM_ELEMENT element{};
    element.nCOSType = type;
    std::strncpy(element.szDevName, name, sizeof(element.szDevName) - 1);
    return COSAPI_Connect(&element, ctx, handle);
}

// A connection of `type` over `line`, which the device type `devType` reaches, with a
// time limit of `timeoutMs` on each transfer; closed when it ends.
class RoutedConnection {
  public:
    RoutedConnection(emu::UserDevice& line, _DEV_DEVTYPE devType, _COSAPI_COSTYPE type,
                     const char* name, uint64_t timeoutMs = 300)
        : m_route(devType, line) {
        m_ctx.timeoutEnabled = 1;
        m_ctx.timeout = timeoutMs;
        EXPECT_EQ(connectByType(type, name, &m_ctx, &m_handle), cosret::OK);
    }
    ~RoutedConnection() {
        if (m_handle != nullptr) {
            EXPECT_EQ(COSAPI_DisConnect(m_handle, &m_ctx), cosret::OK);
        }
    }
    RoutedConnection(const RoutedConnection&) = delete;
    RoutedConnection& operator=(const RoutedConnection&) = delete;

    void* handle() const { return m_handle; }
    _cosDeviceContext* ctx() { return &m_ctx; }

  private:
    RoutedDeviceType m_route;
    _cosDeviceContext m_ctx{};
    void* m_handle = nullptr;
};

}  // namespace cosapitest

#endif
