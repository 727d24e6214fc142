/*
 * Checks device listing, path text, connecting and error translation of the USB layer against an
 * emulated bus. A test plugs device descriptions into the bus, calls the listing or connect
 * functions, then compares return codes, connection fields and the bus's own counters of opens,
 * claims and driver detaches. Device paths tie the steps together: listing yields them, connecting
 * takes them, and they name bus, device and interface. A connection must be given back through the
 * disconnect call before handle counts or driver state are checked. The last two tests need no bus
 * and call the translation and id-matching helpers directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/USBWBF.h"
#include "COSAPI/DeviceIo/USBWBF_Device.h"
#include "COSAPI/DeviceIo/USBWBF_Inner.h"
#include "tests/unit/deviceio/UsbTestSupport.h"

namespace {

using namespace devio;
using usbemu::AltSettingDescription;
using usbemu::DescriptorFault;
using usbemu::DeviceDescription;
using usbemu::EndpointType;
using usbemu::InterfaceDescription;

// Adds a listing helper to the bus fixture, so tests can compare the returned name list as one
// string with its zero bytes included.
class UsbAccess : public usbtest::UsbBusTest {
  protected:
    // The buffer is prefilled with 0x7f and the count with 99, so zero terminators and a correct
    // count can only come from the call. On BUFFER_TOO_SMALL the length holds the size needed, and
    // the resize may then grow the string beyond the capacity: with 26 given and 27 needed, 27
    // characters come back. Only the size means something in that case.
    std::string listCommon80(DEVIO_RET expected = OK, size_t capacity = 256,
                             size_t* count = nullptr) {
        std::string names(capacity, '\x7f');
        size_t length = capacity;
        size_t found = 99;
        EXPECT_EQ(USBWBF_EnumDevice_Common80_Ex(nullptr, &names[0], &length, &found), expected);
        if (count != nullptr) {
            *count = found;
        }
        names.resize(length);
        return names;
    }
};

// A path is bus, address and interface in lower-case hex with fixed widths 4, 4 and 2. With two
// colons and the terminator that makes 4+1+4+1+2+1 = 13 bytes, whatever the values. Bus 10
// therefore prints as 000a.
TEST_F(UsbAccess, PathTextAndItsBufferRules) {
    plugModule(0x2F0A, 0x8025, false, 10);
    libusb_context* context = nullptr;
    libusb_device** list = nullptr;
    ASSERT_EQ(libusb_init(&context), 0);
    ASSERT_EQ(libusb_get_device_list(context, &list), 1);

    char text[32];
    size_t length = sizeof(text);
    EXPECT_EQ(USBWBF_Inner_MakePath(list[0], 0x1A, text, &length), OK);
    EXPECT_STREQ(text, "000a:0002:1a");
    EXPECT_EQ(length, 13u);

    // A null buffer turns the call into a size query that succeeds even with a length of 0.
    length = 0;
    EXPECT_EQ(USBWBF_Inner_MakePath(list[0], 0, nullptr, &length), OK);
    EXPECT_EQ(length, 13u);
    // Twelve bytes would hold the characters but not the terminator, so the call refuses and
    // reports 13.
    length = 12;
    EXPECT_EQ(USBWBF_Inner_MakePath(list[0], 0, text, &length), BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 13u);
    EXPECT_EQ(USBWBF_Inner_MakePath(list[0], 0, text, nullptr), ARGUMENTBAD);

    libusb_free_device_list(list, 1);
    libusb_exit(context);
}

TEST_F(UsbAccess, NameListEndsWithAnEmptyName) {
    size_t count = 0;
    EXPECT_EQ(listCommon80(OK, 256, &count), "");
    EXPECT_EQ(count, 0u);

    plugModule(0x2F0A, 0x8025);
    plugModule(0x2F0A, 0x1234);  // not one of the type's products
    plugModule(0x2F0A, 0x1055);
    // The explicit length keeps the embedded zeros, which a plain C string would stop at: two
    // names of 12+1 bytes and the closing empty name make 27. The literal is split because a digit
    // straight after \0 would be read as part of the octal escape. Address 0003 is absent, taken
    // by the product that is not listed.
    const std::string expected(
        "0001:0002:00\0"
        "0001:0004:00\0\0",
        27);
    EXPECT_EQ(listCommon80(OK, 256, &count), expected);
    EXPECT_EQ(count, 2u);

    // One byte short: the needed length and the count come back.
    EXPECT_EQ(listCommon80(BUFFER_TOO_SMALL, 26, &count).size(), 27u);
    EXPECT_EQ(count, 2u);

    // As with a single path, a null buffer asks for the size only, but the length and count
    // pointers are both mandatory.
    size_t length = 0;
    EXPECT_EQ(USBWBF_EnumDevice_Common80_Ex(nullptr, nullptr, &length, &count), OK);
    EXPECT_EQ(length, 27u);
    EXPECT_EQ(USBWBF_EnumDevice_Common80_Ex(nullptr, nullptr, nullptr, &count), ARGUMENTBAD);
    EXPECT_EQ(USBWBF_EnumDevice_Common80_Ex(nullptr, nullptr, &length, nullptr), ARGUMENTBAD);
}

// A device whose device descriptor or configuration cannot be read is skipped, and neither failure
// ends the listing or changes its OK result. Both faulty devices are plugged before the good one,
// so the listing has to get past them.
TEST_F(UsbAccess, UnreadableDevicesDoNotHideTheModule) {
    const auto flaky = plugModule(0x046D, 0xC077);
    bus().failDescriptor(flaky, DescriptorFault::Device);
    const auto broken = plugModule(0x2F0A, 0x8021);
    bus().failDescriptor(broken, DescriptorFault::Configuration);
    const auto good = plugModule(0x2F0A, 0x8025);

    size_t count = 0;
    // The length 2 is needed because a plain "\0\0" would construct an empty string. One zero ends
    // the name, the other is the closing empty name.
    EXPECT_EQ(listCommon80(OK, 256, &count), pathOf(good) + std::string("\0\0", 2));
    EXPECT_EQ(count, 1u);
}

// Interface 0 offers HID only; interface 1 has HID as its first alternate setting and the vendor
// one as its second. The path must end in interface 1, so the search has to look beyond the first
// alternate setting.
TEST_F(UsbAccess, FirstVendorInterfaceNamesTheDevice) {
    AltSettingDescription hid;
    hid.interfaceClass = 0x03;
    hid.endpoints = {{0x82, EndpointType::Interrupt}};
    AltSettingDescription vendor;
    vendor.endpoints = {
        {0x83, EndpointType::Interrupt}, {0x02, EndpointType::Bulk}, {0x84, EndpointType::Bulk}};
    DeviceDescription description;
    description.vendorId = 0x2F0A;
    description.productId = 0x8025;
    description.interfaces = {InterfaceDescription{{hid}}, InterfaceDescription{{hid, vendor}}};
    const auto id = bus().plug(description, std::make_shared<usbtest::EchoModel>());

    EXPECT_EQ(listCommon80(), pathOf(id, 1) + std::string("\0\0", 2));
    USB_WBF_LIBUSB_DEVICE* device = connect(pathOf(id, 1));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->m_interface, 1);
    // The endpoints come from the vendor setting, not from the HID one with its 0x82. Bit 0x80 of
    // an address marks the direction into the host, which tells bulk 0x84 from bulk 0x02.
    EXPECT_EQ(device->m_bulkIn, 0x84);
    EXPECT_EQ(device->m_bulkOut, 0x02);
    EXPECT_EQ(device->m_interruptIn, 0x83);
    EXPECT_EQ(USBWBF_DisConnect_Ex(device, nullptr), OK);

    // Without a vendor interface a device is not listed.
    bus().unplugAll();
    description.interfaces = {InterfaceDescription{{hid}}};
    bus().plug(description, std::make_shared<usbtest::EchoModel>());
    EXPECT_EQ(listCommon80(), "");
}

// Connecting must report why it failed and leave no open handle behind. The helper's second
// argument is the expected code.
TEST_F(UsbAccess, ConnectFailures) {
    const auto gone = plugModule(0x2F0A, 0x8025);
    // The path is taken while the device is still plugged, so it is well formed but leads nowhere
    // once the device is gone.
    const std::string gonePath = pathOf(gone);
    bus().unplug(gone);
    connect(gonePath, UNKOWN);

    const auto unsupported = plugModule(0x2F0A, 0x8025);
    // Connecting reports UNKOWN here, although the translation table maps the same libusb error to
    // CALL_NOT_SUPPORTED. A refused access does keep its own code.
    bus().failOpen(unsupported, LIBUSB_ERROR_NOT_SUPPORTED);
    connect(pathOf(unsupported), UNKOWN);
    bus().failOpen(unsupported, LIBUSB_ERROR_ACCESS);
    connect(pathOf(unsupported), PERMISSION_INVALID);
    EXPECT_EQ(bus().stats(unsupported).openHandles, 0u);

    DeviceDescription noOut = usbemu::vendorDevice(0x2F0A, 0x8025);
    // Removing one endpoint leaves an interface that can be opened but not used for both
    // directions, so connecting refuses it.
    noOut.interfaces[0].altSettings[0].endpoints.pop_back();
    const auto halfModule = bus().plug(noOut, std::make_shared<usbtest::EchoModel>());
    connect(pathOf(halfModule), UNKOWN);

    void* handle = nullptr;
    EXPECT_EQ(USBWBF_Connect_Ex(nullptr, nullptr, &handle), ARGUMENTBAD);
    EXPECT_EQ(USBWBF_Connect_Ex("", nullptr, &handle), ARGUMENTBAD);
    EXPECT_EQ(USBWBF_Connect_Ex("0001:0002:00", nullptr, nullptr), ARGUMENTBAD);
    EXPECT_EQ(USBWBF_DisConnect_Ex(nullptr, nullptr), ARGUMENTBAD);
}

// Goes through the general device layer instead of the USB functions: the count passed in is the
// room for elements, and the handle it returns wraps the USB connection.
TEST_F(UsbAccess, ConnectThroughTheSwitch) {
    const auto id = plugModule(0x33A7, 0x2636, true);
    DeviceIoEnumElement element{};
    size_t count = 1;
    ASSERT_EQ(DeviceIo_EnumDevice_Ex(nullptr, &element, &count), OK);
    DeviceIoHandle* handle = nullptr;
    ASSERT_EQ(DeviceIo_Connect_Ex(&element, nullptr, &handle), OK);
    auto* device = static_cast<USB_WBF_LIBUSB_DEVICE*>(handle->transportHandle);
    EXPECT_STREQ(device->m_path, pathOf(id).c_str());
    EXPECT_EQ(device->m_vendorId, 0x33A7);
    EXPECT_EQ(device->m_productId, 0x2636);
    EXPECT_EQ(device->m_interruptIn, 0x83);
    // Claims are counted before the reset, so the figure covers connecting alone.
    EXPECT_EQ(bus().stats(id).claims, 1u);
    EXPECT_EQ(DeviceIo_Reset_Ex(handle, nullptr, nullptr, nullptr), OK);
    EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), OK);
    EXPECT_EQ(bus().stats(id).openHandles, 0u);
}

// Connecting takes the interface from a bound kernel driver, and disconnecting must bind it again.
TEST_F(UsbAccess, DetachedKernelDriverIsGivenBack) {
    DeviceDescription description = usbemu::vendorDevice(0x2F0A, 0x8025);
    description.interfaces[0].kernelDriver = true;
    const auto id = bus().plug(description, std::make_shared<usbtest::EchoModel>());

    USB_WBF_LIBUSB_DEVICE* device = connect(pathOf(id));
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(bus().kernelDriverBound(id, 0));
    // The field holds an interface number, so 0 here means that interface 0 was detached, not that
    // nothing was.
    EXPECT_EQ(device->m_detachedInterface, 0);
    // A re-claim of an interface already held must not forget the detached driver.
    EXPECT_EQ(device->claim(), OK);
    EXPECT_EQ(device->m_detachedInterface, 0);

    EXPECT_EQ(USBWBF_DisConnect_Ex(device, nullptr), OK);
    EXPECT_TRUE(bus().kernelDriverBound(id, 0));
    const usbemu::DeviceStats stats = bus().stats(id);
    // One detach and one attach show that the repeated claim did not detach a second time.
    EXPECT_EQ(stats.detaches, 1u);
    EXPECT_EQ(stats.attaches, 1u);
}

// Connections to one path use the same two mutexes, one per direction, so their transfers are
// serialised across connections. The mutexes must live until the last connection of the path
// leaves.
TEST_F(UsbAccess, ConnectionsOfOnePathShareCountedMutexes) {
    const auto id = plugModule(0x2F0A, 0x8025);
    USB_WBF_LIBUSB_DEVICE* first = connect(pathOf(id));
    USB_WBF_LIBUSB_DEVICE* second = connect(pathOf(id));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->m_outMutex, second->m_outMutex);
    EXPECT_EQ(first->m_inMutex, second->m_inMutex);
    EXPECT_NE(first->m_outMutex, first->m_inMutex);

    // The second connection leaving must not free what the first one still locks.
    EXPECT_EQ(USBWBF_DisConnect_Ex(second, nullptr), OK);
    const unsigned char command[] = {1, 2, 3};
    unsigned char reply[8];
    size_t replyLength = sizeof(reply);
    EXPECT_EQ(USBWBF_SendCmd_Ex(first, nullptr, command, sizeof(command), reply, &replyLength), OK);
    EXPECT_EQ(replyLength, 3u);
    EXPECT_EQ(USBWBF_DisConnect_Ex(first, nullptr), OK);

    // A later connection of the path starts with fresh mutexes and works.
    USB_WBF_LIBUSB_DEVICE* again = connect(pathOf(id));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(USBWBF_DisConnect_Ex(again, nullptr), OK);
}

// One row of the translation table: the libusb code going in and the device layer code that must
// come out.
struct ErrorCase {
    int libusbError;
    DEVIO_RET expected;
};

// The last two rows are values libusb does not define, one just past its -12 and one positive;
// both must fall back to UNKOWN.
TEST(UsbErrors, LibusbErrorsMapToDeviceIoCodes) {
    const ErrorCase cases[] = {
        {0, OK},
        {LIBUSB_ERROR_IO, COMMUNICATE_FAIL},
        {LIBUSB_ERROR_INVALID_PARAM, ARGUMENTBAD},
        {LIBUSB_ERROR_ACCESS, PERMISSION_INVALID},
        {LIBUSB_ERROR_NO_DEVICE, COMMUNICATE_FAIL},
        {LIBUSB_ERROR_NOT_FOUND, COMMUNICATE_FAIL},
        {LIBUSB_ERROR_BUSY, DEV_BUSY},
        {LIBUSB_ERROR_TIMEOUT, TIMEOUT},
        {LIBUSB_ERROR_OVERFLOW, UNKOWN},
        {LIBUSB_ERROR_PIPE, COMMUNICATE_FAIL},
        {LIBUSB_ERROR_INTERRUPTED, COMMUNICATE_FAIL},
        {LIBUSB_ERROR_NO_MEM, HOST_MEMORY},
        {LIBUSB_ERROR_NOT_SUPPORTED, CALL_NOT_SUPPORTED},
        {LIBUSB_ERROR_OTHER, UNKOWN},
        {-13, UNKOWN},
        {1, UNKOWN},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(USBWBF_Inner_Ret_Libusb2DeviceIo(c.libusbError), c.expected) << c.libusbError;
    }
}

// Vendor and product arrays are matched by position. 0x1C7A with 0x1000 matches at index 1,
// whereas 0x1C7A with 0x8025 fails although both values occur, because they stand at different
// indexes.
TEST(UsbErrors, IdPairTest) {
    const uint16_t vendors[] = {0x2F0A, 0x1C7A};
    const uint16_t products[] = {0x8025, 0x1000};
    libusb_device_descriptor descriptor{};
    descriptor.idVendor = 0x1C7A;
    descriptor.idProduct = 0x1000;
    EXPECT_EQ(USBWBF_Inner_IsEWalletDevice(&descriptor, vendors, products, 2), OK);
    descriptor.idProduct = 0x8025;
    EXPECT_EQ(USBWBF_Inner_IsEWalletDevice(&descriptor, vendors, products, 2), UNKOWN);
    EXPECT_EQ(USBWBF_Inner_IsEWalletDevice(&descriptor, nullptr, products, 2), ARGUMENTBAD);
    EXPECT_EQ(USBWBF_Inner_IsEWalletDevice(&descriptor, vendors, products, 0), ARGUMENTBAD);
}

}  // namespace
