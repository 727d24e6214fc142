/*
 * Connects three emulated USB modules as their secure COS types and takes each through certificate
 * sizes, handshake and an empty finger list by the public calls. SecureHost plays the host's side:
 * it supplies the hello and checks the device's answer.
 */
#include <gtest/gtest.h>

#include "COSAPI/COSAPI_Context.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCSecureFPModule.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/fpmodule/SecureHost.h"

namespace {

using cosapitest::BusTest;
using cosapitest::elementOf;
using cosapitest::enumerate;

class SecureConnection : public BusTest {};

// Every USB device type that reaches a secure COS type connects it with the secure
// module's fingerprint API, and the public calls reach the module.
TEST_F(SecureConnection, SecureTypesConnectAndHandShakeThroughThePublicCalls) {
    const struct {
        emu::UsbIdentity usb;
        _COSAPI_COSTYPE type;
    } cases[] = {
        {emu::kCommon80Module, USB_MOC_SECURE_TR560},
        {emu::kCommon96Module, USB_MOC_SECURE_COMMON_96},
        {emu::kCommon160Module, USB_MOC_SECURE_COMMON_160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type);
        plug(c.usb);
        _cosDeviceContext ctx{};
        ctx.timeoutEnabled = 1;
        ctx.timeout = 2000;
        const _COSAPI_ENUM_ELEMENT element = elementOf(enumerate(), c.type);
        void* handle = nullptr;
        ASSERT_EQ(COSAPI_Connect(&element, &ctx, &handle), cosret::OK);
        const COSInstance* instance = static_cast<_COSAPIContext*>(handle)->instance;
        // The dynamic_cast gives null for an API of another class, so this checks which class was
        // chosen, not merely that there is one.
        EXPECT_NE(dynamic_cast<FPAPI_WBFMOCSecureFPModule*>(instance->m_fpAPI), nullptr);

        unsigned long sizes[3] = {};
        EXPECT_EQ(COSAPI_SDCP_GetCertSizes(handle, &ctx, &sizes[0], &sizes[1], &sizes[2]),
                  cosret::OK);
        EXPECT_EQ(sizes[2], 3072u);
        securetest::SecureHost host;
        _COSAPI_SDCP_Handshake_Host* hello = host.hello();
        _COSAPI_SDCP_Handshake_Device* device = nullptr;
        ASSERT_EQ(COSAPI_SDCP_ConnectSecure(handle, &ctx, hello, &device), cosret::OK);
        // The check returns a text, and an empty one means that the device's answer was accepted.
        EXPECT_EQ(host.check(*device), "");
        // Starts at 5 so that the 0 expected below has to be written by the call.
        unsigned long count = 5;
        EXPECT_EQ(
            COSAPI_SDCP_GetSecureFPList(handle, &ctx, SDCP_SECURE_FINGER_BOTH, nullptr, &count),
            cosret::OK);
        EXPECT_EQ(count, 0u);

        // Both handshake structures are freed through the library's own calls, which take the
        // address of the pointer.
        COSAPI_SDCP_Handshake_Device_Free(&device);
        COSAPI_SDCP_Handshake_Host_Free(&hello);
        EXPECT_EQ(COSAPI_DisConnect(handle, &ctx), cosret::OK);
        // Removes this round's module, so that the next one is plugged into a bus without it.
        modules.clear();
    }
}

}  // namespace
