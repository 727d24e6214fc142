/*
 * Tests the layer that lists devices and routes calls to a transport by device type. Built-in
 * types are fed by modules plugged into the emulated USB bus, user types by a fake transport whose
 * functions are registered through kFakeList. The fakes read their script from globals and record
 * calls there, so a test sets the globals, registers the list, calls the device functions and then
 * looks at the counters. Both the globals and the table of registered types outlive a test, so the
 * fixture resets them around every one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "tests/unit/deviceio/UsbTestSupport.h"

namespace {

using namespace devio;

// A scripted user transport: its enumerator hands out `g_names` (NUL-separated) and claims
// `g_reported` devices; the other entries record what reached them.
std::string g_names;
// Kept apart from g_names so that a test can claim more devices than the list has names for.
size_t g_reported = 0;
DEVIO_RET g_enumResult = OK;
DEVIO_RET g_disconnectResult = OK;
// Only its address matters: it serves as the transport handle, and as a non-null filler for
// pointers that a call is expected to clear.
int g_token = 0;
void* g_lastTransport = nullptr;
int g_sends = 0;
int g_resets = 0;

// Reads its script on each call, so a test can change the names or the result after registering
// the list. On a scripted failure it leaves the outputs alone.
DEVIO_RET fakeEnum(void*, char* names, size_t* namesLength, size_t* count) {
    if (g_enumResult != OK) {
        return g_enumResult;
    }
    // The list has NULs between its names, so it is copied by size; a C string copy would end
    // after the first name.
    memcpy(names, g_names.data(), g_names.size());
    *namesLength = g_names.size();
    *count = g_reported;
    return OK;
}

// The name "refused" makes a connect fail without setting a transport; other names get the address
// of g_token.
DEVIO_RET fakeConnect(const char* name, void*, void** transport) {
    if (std::string(name) == "refused") {
        return COMMUNICATE_FAIL;
    }
    *transport = &g_token;
    return OK;
}

// The result is scripted so that a test can refuse one disconnect and accept the next.
DEVIO_RET fakeDisconnect(void* transport, void*) {
    g_lastTransport = transport;
    return g_disconnectResult;
}

DEVIO_RET fakeSend(void* transport, const _deviceContext*, const unsigned char*, size_t,
                   unsigned char*, size_t*) {
    g_lastTransport = transport;
    ++g_sends;
    return OK;
}

DEVIO_RET fakeReset(void* transport, void*, unsigned char*, size_t*) {
    g_lastTransport = transport;
    ++g_resets;
    return OK;
}

const DevFuncList kFakeList = {fakeEnum, fakeConnect, fakeDisconnect, fakeSend, fakeReset};

// Registered types live in a table shared by the whole process. Clearing it after each test, even
// a failed one, keeps leftovers out of the next test's enumeration.
class DeviceSwitch : public usbtest::UsbBusTest {
  protected:
    void SetUp() override {
        UsbBusTest::SetUp();
        g_names.clear();
        g_reported = 0;
        g_enumResult = OK;
        g_disconnectResult = OK;
        g_lastTransport = nullptr;
        g_sends = 0;
        g_resets = 0;
    }
    void TearDown() override {
        for (size_t slot = kFirstUserSlot; slot < kDevTypeSlots; ++slot) {
            // Zero marks a free slot, which works because type 0 cannot be registered.
            if (g_DevTypeList[slot] != 0) {
                DeviceIo_DeleteUserDeviceType(g_DevTypeList[slot]);
            }
        }
        UsbBusTest::TearDown();
    }

    std::vector<DeviceIoEnumElement> enumerate(DEVIO_RET expected = OK, size_t capacity = 8) {
        std::vector<DeviceIoEnumElement> elements(capacity);
        size_t count = capacity;
        EXPECT_EQ(DeviceIo_EnumDevice_Ex(nullptr, elements.data(), &count), expected);
        // When the array is too small, the count comes back as the total and can exceed the
        // capacity. Without the limit, resize would add blank elements that look like devices.
        elements.resize(std::min(count, capacity));
        return elements;
    }
};

struct TypeCase {
    uint16_t vendorId;
    uint16_t productId;
    _DEV_DEVTYPE type;  // 0: listed under no type
};

// The rows with type 0 lie close to listed ones: 0x801F and 0x8060 sit just outside 0x8020 and
// 0x805F. 0x1058 is listed for one vendor but not for another, so both numbers have to match.
const TypeCase kTypeCases[] = {
    {0x1C7A, 0x1000, 0x5F}, {0x1C7A, 0x1002, 0x5F}, {0x2F0A, 0x1055, 0x6A}, {0x2F0A, 0x1056, 0x6A},
    {0x2F0A, 0x105A, 0x6A}, {0x2F0A, 0x8001, 0x6A}, {0x2F0A, 0x8020, 0x6A}, {0x2F0A, 0x8025, 0x6A},
    {0x2F0A, 0x802F, 0x6A}, {0x2F0A, 0x1058, 0x6D}, {0x2F0A, 0x8050, 0x74}, {0x2F0A, 0x805F, 0x74},
    {0x33A7, 0x2636, 0x75}, {0x2F0A, 0x8060, 0},    {0x2F0A, 0x801F, 0},    {0x2F0A, 0x0201, 0},
    {0x1C7A, 0x1001, 0},    {0x33A7, 0x1058, 0},
};

TEST_F(DeviceSwitch, EachModuleIsListedUnderItsTypeOnly) {
    for (const TypeCase& c : kTypeCases) {
        // Emptying the bus leaves one module per pass and lets the name stay the same: bus 1,
        // address 2, interface 0.
        bus().unplugAll();
        plugModule(c.vendorId, c.productId);
        const auto elements = enumerate();
        SCOPED_TRACE(testing::Message() << std::hex << c.vendorId << ":" << c.productId);
        if (c.type == 0) {
            EXPECT_TRUE(elements.empty());
            continue;
        }
        ASSERT_EQ(elements.size(), 1u);
        EXPECT_EQ(elements[0].devType, c.type);
        EXPECT_STREQ(elements[0].name, "0001:0002:00");
    }
}

// Starts the count at 5 to show that it is overwritten. An empty bus is a success, while a null
// count pointer is an argument error.
TEST_F(DeviceSwitch, NoDeviceGivesZero) {
    size_t count = 5;
    DeviceIoEnumElement element{};
    EXPECT_EQ(DeviceIo_EnumDevice_Ex(nullptr, &element, &count), OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DeviceIo_EnumDevice_Ex(nullptr, &element, nullptr), ARGUMENTBAD);
}

TEST_F(DeviceSwitch, CapacityRules) {
    plugModule(0x2F0A, 0x8025);
    plugModule(0x33A7, 0x2636);

    // Nothing fits: the total comes back and nothing is written.
    DeviceIoEnumElement untouched{};
    // A recognizable value, so that a write into the element would show.
    untouched.devType = 0x1234;
    size_t count = 0;
    EXPECT_EQ(DeviceIo_EnumDevice_Ex(nullptr, &untouched, &count), BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(untouched.devType, 0x1234);

    // One fits: it is filled, the total still counts both.
    DeviceIoEnumElement one{};
    // The call before replaced the count with the total, so the capacity has to be set again.
    count = 1;
    EXPECT_EQ(DeviceIo_EnumDevice_Ex(nullptr, &one, &count), BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(one.devType, 0x6A);

    // No array: counting only.
    count = 0;
    EXPECT_EQ(DeviceIo_EnumDevice_Ex(nullptr, nullptr, &count), OK);
    EXPECT_EQ(count, 2u);

    // With room for 8, both modules come back with OK, and the count shrinks the list to 2.
    const auto all = enumerate();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].devType, 0x6A);
    EXPECT_EQ(all[1].devType, 0x75);
    EXPECT_STREQ(all[1].name, "0001:0003:00");
}

// Type 0 and an unregistered type give different codes. The handle starts as a non-null pointer,
// so the null checks prove that a failed connect clears it.
TEST_F(DeviceSwitch, ConnectRefusesUnknownTypes) {
    DeviceIoHandle* handle = reinterpret_cast<DeviceIoHandle*>(&g_token);
    DeviceIoEnumElement element{};
    EXPECT_EQ(DeviceIo_Connect_Ex(&element, nullptr, &handle), DEV_FUNC_INVALID);
    EXPECT_EQ(handle, nullptr);
    element.devType = 0x77;
    handle = reinterpret_cast<DeviceIoHandle*>(&g_token);
    EXPECT_EQ(DeviceIo_Connect_Ex(&element, nullptr, &handle), DEVTYPE_INVALID);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(DeviceIo_Connect_Ex(nullptr, nullptr, &handle), ARGUMENTBAD);
    EXPECT_EQ(DeviceIo_Connect_Ex(&element, nullptr, nullptr), ARGUMENTBAD);
}

TEST_F(DeviceSwitch, NullHandlesAreRefused) {
    EXPECT_EQ(DeviceIo_DisConnect_Ex(nullptr, nullptr), ARGUMENTBAD);
    EXPECT_EQ(DeviceIo_SendCmd_Ex(nullptr, nullptr, nullptr, 0, nullptr, nullptr), ARGUMENTBAD);
    EXPECT_EQ(DeviceIo_Reset_Ex(nullptr, nullptr, nullptr, nullptr), ARGUMENTBAD);
    // A zeroed handle has type 0, which leads to no function list, so the calls stop with the same
    // code as connecting with type 0.
    DeviceIoHandle bare{};
    EXPECT_EQ(DeviceIo_SendCmd_Ex(&bare, nullptr, nullptr, 0, nullptr, nullptr), DEV_FUNC_INVALID);
    EXPECT_EQ(DeviceIo_Reset_Ex(&bare, nullptr, nullptr, nullptr), DEV_FUNC_INVALID);
    EXPECT_EQ(DeviceIo_DisConnect_Ex(&bare, nullptr), DEV_FUNC_INVALID);
}

// Follows a user type through its whole life: listing, connecting, sending, resetting and
// disconnecting, with the counters proving that the fakes were reached.
TEST_F(DeviceSwitch, UserTypeIsListedAndDispatched) {
    // The explicit size of 13 counts both NULs (5 + 1 + 6 + 1); without it the string would end
    // after "first".
    g_names = std::string("first\0second\0", 13);
    g_reported = 2;
    ASSERT_EQ(DeviceIo_AddUserDeviceType(0x300, &kFakeList), OK);

    const auto elements = enumerate();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[1].devType, 0x300);
    EXPECT_STREQ(elements[1].name, "second");

    DeviceIoHandle* handle = nullptr;
    ASSERT_EQ(DeviceIo_Connect_Ex(&elements[0], nullptr, &handle), OK);
    EXPECT_EQ(handle->devType, 0x300);
    EXPECT_EQ(handle->transportHandle, &g_token);
    EXPECT_EQ(DeviceIo_SendCmd_Ex(handle, nullptr, nullptr, 0, nullptr, nullptr), OK);
    EXPECT_EQ(DeviceIo_Reset_Ex(handle, nullptr, nullptr, nullptr), OK);
    EXPECT_EQ(g_sends, 1);
    EXPECT_EQ(g_resets, 1);
    EXPECT_EQ(g_lastTransport, &g_token);

    // A refused disconnect keeps the handle for a retry.
    g_disconnectResult = DEV_BUSY;
    // The handle must stay valid after this refusal, since the next call uses it again.
    EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEV_BUSY);
    g_disconnectResult = OK;
    EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), OK);

    DeviceIoEnumElement refused{0x300, "refused"};
    handle = reinterpret_cast<DeviceIoHandle*>(&g_token);
    EXPECT_EQ(DeviceIo_Connect_Ex(&refused, nullptr, &handle), COMMUNICATE_FAIL);
    EXPECT_EQ(handle, nullptr);
}

// An enumerator that returns an error adds no devices, and the enumeration still succeeds with the
// USB module it found.
TEST_F(DeviceSwitch, FailingEnumeratorIsSkipped) {
    plugModule(0x2F0A, 0x8025);
    g_enumResult = COMMUNICATE_FAIL;
    ASSERT_EQ(DeviceIo_AddUserDeviceType(0x300, &kFakeList), OK);
    const auto elements = enumerate();
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].devType, 0x6A);
}

struct SwitchNameCase {
    std::string names;
    size_t reported;
    DEVIO_RET expected;
};

// Unlike a failing enumerator, a malformed name list ends the whole call with an error. Two
// devices claimed for the single name "only" cannot be parsed. The length limit counts the NUL:
// 511 characters fit in 512 bytes, 512 characters do not.
TEST_F(DeviceSwitch, BadNameListsStopTheEnumeration) {
    const SwitchNameCase cases[] = {
        {std::string(""), 1, DEVNAME_PARSE_FAIL},
        {std::string("only\0", 5), 2, DEVNAME_PARSE_FAIL},
        {std::string(511, 'a') + '\0', 1, OK},
        {std::string(512, 'a') + '\0', 1, DEVNAME_TOO_LONG},
    };
    ASSERT_EQ(DeviceIo_AddUserDeviceType(0x300, &kFakeList), OK);
    for (const SwitchNameCase& c : cases) {
        g_names = c.names;
        g_reported = c.reported;
        DeviceIoEnumElement elements[3] = {};
        // Starts at 3 so that an untouched count differs from the 1 of a successful call.
        size_t count = 3;
        EXPECT_EQ(DeviceIo_EnumDevice_Ex(nullptr, elements, &count), c.expected);
        // An early stop leaves the count as it was.
        EXPECT_EQ(count, c.expected == OK ? 1u : 3u);
    }
}

// A user type may reuse the number of a built-in one. Both are then listed, the USB module first,
// but a connect by that number goes to the built-in transport and never reaches fakeConnect.
TEST_F(DeviceSwitch, UserTypeWithBuiltInNumberIsListedButNeverConnected) {
    plugModule(0x2F0A, 0x8025);
    g_names = std::string("user\0", 5);
    g_reported = 1;
    ASSERT_EQ(DeviceIo_AddUserDeviceType(0x6A, &kFakeList), OK);
    const auto elements = enumerate();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[1].devType, 0x6A);
    EXPECT_STREQ(elements[1].name, "user");
    // The built-in slot answers first: "user" is no USB path.
    DeviceIoHandle* handle = nullptr;
    EXPECT_EQ(DeviceIo_Connect_Ex(&elements[1], nullptr, &handle), UNKOWN);
}

TEST_F(DeviceSwitch, UserTableEdges) {
    EXPECT_EQ(DeviceIo_AddUserDeviceType(0, &kFakeList), ARGUMENTBAD);
    EXPECT_EQ(DeviceIo_AddUserDeviceType(0x300, nullptr), ARGUMENTBAD);
    // Types 0x1000 to 0x105F fill all 96 user slots, so the next new type finds no room. The later
    // checks need the full table, hence the fatal assertion.
    for (int i = 0; i < 96; ++i) {
        ASSERT_EQ(DeviceIo_AddUserDeviceType(0x1000 + i, &kFakeList), OK) << i;
    }
    EXPECT_EQ(DeviceIo_AddUserDeviceType(0x2000, &kFakeList), DEVTYPE_INVALID);

    // Registering again replaces the list in place.
    DevFuncList other = kFakeList;
    // The copy differs in one entry, so reading it back tells the new list from the old one.
    other.Reset = nullptr;
    EXPECT_EQ(DeviceIo_AddUserDeviceType(0x1005, &other), OK);
    DevFuncList read{};
    EXPECT_EQ(DeviceIo_GetUserDevFuncList(0x1005, &read), OK);
    EXPECT_EQ(read.Reset, nullptr);
    EXPECT_EQ(read.SendCmd, kFakeList.SendCmd);
    // 0x1005 was the sixth type added and still sits at offset 5. With the table full, a new entry
    // could not have been made for it.
    EXPECT_EQ(g_DevTypeList[kFirstUserSlot + 5], 0x1005);

    // A null output turns the call into a test of whether the type is registered. Built-in types
    // do not count, so 0x6A is reported as invalid.
    EXPECT_EQ(DeviceIo_GetUserDevFuncList(0x1005, nullptr), OK);
    EXPECT_EQ(DeviceIo_GetUserDevFuncList(0x6A, nullptr), DEVTYPE_INVALID);
    EXPECT_EQ(DeviceIo_GetUserDevFuncList(0, nullptr), ARGUMENTBAD);

    EXPECT_EQ(DeviceIo_DeleteUserDeviceType(0x1005), OK);
    EXPECT_EQ(DeviceIo_GetUserDevFuncList(0x1005, nullptr), DEVTYPE_INVALID);
    EXPECT_EQ(DeviceIo_DeleteUserDeviceType(0x1005), DEVTYPE_INVALID);
    EXPECT_EQ(DeviceIo_DeleteUserDeviceType(0x6A), DEVTYPE_INVALID);
    EXPECT_EQ(DeviceIo_DeleteUserDeviceType(0), ARGUMENTBAD);
    // The freed slot is taken by the next new type.
    EXPECT_EQ(DeviceIo_AddUserDeviceType(0x2000, &kFakeList), OK);
    // The deleted type left the one gap in a full table, so the new type must land at offset 5.
    EXPECT_EQ(g_DevTypeList[kFirstUserSlot + 5], 0x2000);
}

}  // namespace
