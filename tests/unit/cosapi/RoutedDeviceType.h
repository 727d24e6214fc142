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

}  // namespace cosapitest

#endif
