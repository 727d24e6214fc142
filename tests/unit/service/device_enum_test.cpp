/*
 * Covers the steps between the library's raw enumeration and an open connection. deviceEnum
 * filters and orders the modules found by the configuration, serial_get_connect_dev_context picks
 * the connection options for a type, and check_pid_supported_ex decides whether a product is
 * admitted. The first two take the manager as an argument and pass on its error when no
 * configuration can be loaded. Each test writes its own configuration before it calls them.
 */
#include <gtest/gtest.h>

#include "tests/unit/service/ServiceDeviceFixture.h"

namespace {

using svctest::FakeDeviceLibrary;
using svctest::usbEntry;

// The JSON texts below give types in decimal: 0x34 is written as 52 and 0xC6 as 198.
constexpr uint32_t kTypeA = 0xC2;
constexpr uint32_t kTypeB = 0xC6;
constexpr uint32_t kTypeUart = 0x34;

class DeviceEnumTest : public svctest::ServiceDeviceTest {
  protected:
    // count goes in as the room in out and comes back as the number of modules found, which resize
    // then applies. The result is checked with EXPECT_EQ because ASSERT_EQ cannot be used in a
    // function that returns a value.
    std::vector<_COSAPI_ENUM_ELEMENT> enumerate(COSAPI_RET expected = cosret::OK) {
        std::vector<_COSAPI_ENUM_ELEMENT> out(8);
        size_t count = out.size();
        EXPECT_EQ(deviceEnum(m_library, *m_config, out.data(), &count), expected);
        out.resize(count);
        return out;
    }
};

TEST_F(DeviceEnumTest, ConfigurationOrderIsThePreferenceAndEachElementComesOnce) {
    // The entries run B, A, B while the library reports A, 0x99, B. The result is B, A: entry
    // order wins over the library's order, the second B entry adds nothing, and 0x99 is dropped
    // for want of an entry.
    useConfig(
        svctest::configText(usbEntry(kTypeB) + "," + usbEntry(kTypeA) + "," + usbEntry(kTypeB)));
    m_library.devices = {FakeDeviceLibrary::element(kTypeA, "usb-1"),
                         FakeDeviceLibrary::element(0x99, "usb-1"),
                         FakeDeviceLibrary::element(kTypeB, "usb-1")};
    const auto found = enumerate();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].nCOSType, kTypeB);
    EXPECT_EQ(found[1].nCOSType, kTypeA);
}

TEST_F(DeviceEnumTest, UartEntryTakesOnlyItsExactPaths) {
    struct Case {
        const char* paths;
        const char* device;
        size_t taken;
    };
    // Paths are compared as whole strings with case respected, so neither "/dev/TTYS1" nor a
    // trailing slash matches. An empty list admits no path at all; it does not mean any path.
    const Case cases[] = {{"[\"/dev/ttyS1\"]", "/dev/ttyS1", 1},
                          {"[\"/dev/ttyS1\"]", "/dev/TTYS1", 0},
                          {"[\"/dev/ttyS1\"]", "/dev/ttyS1/", 0},
                          {"[]", "/dev/ttyS1", 0}};
    for (const Case& c : cases) {
        useConfig(
            svctest::configText("{\"cos_type\": 52, \"hw_type\": \"uart\", \"sn_binding\": 0, "
                                "\"support_pids\": [], \"uart_baudrate\": 57600, "
                                "\"uart_paths\": " +
                                std::string(c.paths) + "}"));
        m_library.devices = {FakeDeviceLibrary::element(kTypeUart, c.device)};
        EXPECT_EQ(enumerate().size(), c.taken) << c.paths << " " << c.device;
    }
}

TEST_F(DeviceEnumTest, CountQueryAndShortRoom) {
    useConfig(svctest::configText(usbEntry(kTypeA)));
    m_library.devices = {FakeDeviceLibrary::element(kTypeA, "usb-1"),
                         FakeDeviceLibrary::element(kTypeA, "usb-2")};
    size_t count = 0;
    // A null output array asks only for the number, whatever count held before.
    EXPECT_EQ(deviceEnum(m_library, *m_config, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 2u);
    _COSAPI_ENUM_ELEMENT one[1];
    count = 1;
    // With room for one of two modules the call fails, yet count still reports 2, so a caller can
    // provide enough room and call again.
    EXPECT_EQ(deviceEnum(m_library, *m_config, one, &count), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 2u);

    // Finding nothing is not an error at this level: enumerate() still expects OK, with a count of
    // zero.
    m_library.devices.clear();
    EXPECT_TRUE(enumerate().empty());
}

TEST_F(DeviceEnumTest, MissingConfigurationIsTheResult) {
    // Replaces the fixture's manager with one whose file does not exist. Both calls must report
    // that load error, not an empty result or an unsupported type.
    m_config = std::make_unique<ConfigManager>(m_dir.file("absent.json"));
    size_t count = 4;
    _COSAPI_ENUM_ELEMENT out[4];
    EXPECT_EQ(deviceEnum(m_library, *m_config, out, &count), cosret::FILE_NOT_FOUND);
    _cosDeviceContext options{};
    EXPECT_EQ(serial_get_connect_dev_context(*m_config, static_cast<_COSAPI_COSTYPE>(kTypeA),
                                             &options, true),
              cosret::FILE_NOT_FOUND);
}

TEST_F(DeviceEnumTest, ConnectionOptionsFollowTheFirstEntryOfTheType) {
    useConfig(svctest::configText(
        "{\"cos_type\": 52, \"hw_type\": \"uart\", \"sn_binding\": 0, \"support_pids\": [], "
        "\"uart_baudrate\": 57600, \"uart_paths\": []}," +
        usbEntry(kTypeA)));
    // The same structure serves both calls, so the second has to overwrite the timeout fields the
    // first one set.
    _cosDeviceContext options{};
    ASSERT_EQ(serial_get_connect_dev_context(*m_config, static_cast<_COSAPI_COSTYPE>(kTypeUart),
                                             &options, true),
              cosret::OK);
    // Taken from uart_baudrate in the entry of this type.
    EXPECT_EQ(options.baudRate, 57600u);
    EXPECT_EQ(options.serialParameters[1], 0x03);
    EXPECT_EQ(options.timeoutEnabled, 1);
    EXPECT_EQ(options.timeout, 300u);
    // The last argument switches the timeout: true gave enabled and 300, false has to give
    // disabled and 0.
    ASSERT_EQ(serial_get_connect_dev_context(*m_config, static_cast<_COSAPI_COSTYPE>(kTypeA),
                                             &options, false),
              cosret::OK);
    EXPECT_EQ(options.baudRate, 115200u);
    EXPECT_EQ(options.timeoutEnabled, 0);
    EXPECT_EQ(options.timeout, 0u);
    EXPECT_EQ(serial_get_connect_dev_context(*m_config, static_cast<_COSAPI_COSTYPE>(kTypeA),
                                             nullptr, true),
              cosret::ARGUMENTBAD);
}

TEST_F(DeviceEnumTest, ProductFilter) {
    useConfig(svctest::configText(usbEntry(kTypeA) + "," +
                                  "{\"cos_type\": 198, \"hw_type\": \"usb\", \"sn_binding\": 0, "
                                  "\"support_pids\": [5, 6]}"));
    struct Case {
        uint32_t cosType;
        uint32_t product;
        COSAPI_RET expected;
    };
    // Products are looked up within the entry of the module's own type. Type 0xC6 takes 5 and
    // refuses 7, while 0x99 is refused even with 5, because that list belongs to another type.
    const Case cases[] = {{kTypeA, 77, cosret::OK},
                          {kTypeB, 5, cosret::OK},
                          {kTypeB, 7, cosret::NOT_SUPPORTED},
                          {0x99, 5, cosret::NOT_SUPPORTED}};
    for (const Case& c : cases) {
        EXPECT_EQ(m_device->check_pid_supported_ex(static_cast<_COSAPI_COSTYPE>(c.cosType),
                                                   static_cast<_COSAPI_PID>(c.product)),
                  c.expected)
            << c.cosType << " " << c.product;
    }
}

}  // namespace
