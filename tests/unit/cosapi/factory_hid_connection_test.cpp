/*
 * Drives the library's public calls over emulated devices whose packets travel in HID reports or
 * Corby frames, and checks what comes back. Each test stacks a firmware emulator, a message link
 * over it and a connection over the link's device, then reads through the connection's handle. The
 * device context inside the connection is passed to every public call along with that handle. The
 * layers refer to one another, so they are declared from the device outwards and torn down in
 * reverse.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSAPI_Context.h"
#include "COSAPI/api/DevAPI.h"
#include "emulator/devices/CorbyFirmware.h"
#include "emulator/devices/HidReportFirmware.h"
#include "emulator/devices/LinkedFingerModule.h"
#include "emulator/devices/MessageDevice.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"

namespace {

using emu::Bytes;

// A public handle over a device on the emulated message link, readied as a connection
// readies it; the link's own handle is not closed with it.
class LinkConnection {
  public:
    LinkConnection(void* device, _COSAPI_COSTYPE type) : m_device(device), m_type(type) {}
    ~LinkConnection() { COSAPI_Inner_FreeContext(m_handle); }
    // Copying is barred because two copies would free the same context in their destructors.
    LinkConnection(const LinkConnection&) = delete;
    LinkConnection& operator=(const LinkConnection&) = delete;

    COSAPI_RET open(const char* name) {
        return cosapitest::connectOver(m_device, m_type, &ctx,
                                       reinterpret_cast<const unsigned char*>(name),
                                       std::strlen(name), &m_handle);
    }
    void* handle() const { return m_handle; }

    // Filled in through open and then handed to each public call, so it has to live as long as the
    // handle.
    _cosDeviceContext ctx{};

  private:
    void* m_device;
    _COSAPI_COSTYPE m_type;
    _COSAPIContext* m_handle = nullptr;
};

std::vector<uint64_t> listedSlots(void* handle, _cosDeviceContext* ctx) {
    // Capacity on the way in, number of records on the way out. The loop checks both the returned
    // count and the vector size, so a count above 16 cannot read past the records.
    unsigned long count = 16;
    std::vector<_COSAPI_FPRecord> records(count);
    EXPECT_EQ(COSAPI_GetFPList(handle, ctx, records.data(), &count), cosret::OK);
    std::vector<uint64_t> slots;
    for (unsigned long i = 0; i < count && i < records.size(); ++i) {
        slots.push_back(records[i].index);
    }
    return slots;
}

Bytes serialOf(void* handle, _cosDeviceContext* ctx) {
    _COSAPI_DevInfo info{};
    EXPECT_EQ(COSAPI_GetDeviceInfo(handle, ctx, devinfo::SERIAL_NUMBER, &info), cosret::OK);
    // Takes the whole fixed field rather than stopping at a zero, so the padding after a short
    // serial number is compared too.
    return Bytes(info.pbSerialNumber, info.pbSerialNumber + sizeof(info.pbSerialNumber));
}

// A module whose firmware `Firmware` carries module packets, reached through a
// connection of `type`: its serial number and its slot table come back whole.
template <class Firmware, typename... LinkArgs>
void expectModuleThroughCore(_COSAPI_COSTYPE type, const char* name, LinkArgs... linkArgs) {
    emu::LinkedFingerModule module;  // the default range, well below 256 slots
    // The callback holds the module by reference, which is why the module is declared before the
    // firmware. The argument pack carries the report layout for HID and is empty for Corby.
    Firmware firmware(linkArgs..., emu::modulePacketAnswers([&module](const Bytes& body) {
                          return module.answer(body);
                      }));
    emu::MessageDevice link(firmware);
    ASSERT_NE(link.device(), nullptr);
    LinkConnection connection(link.device(), type);
    ASSERT_EQ(connection.open(name), cosret::OK);
    const auto& serial = module.module().identity().serialNumber;
    EXPECT_EQ(serialOf(connection.handle(), &connection.ctx), Bytes(serial.begin(), serial.end()));
    // Stored after the connection is open, so the list has to come from the module at the time of
    // the call.
    ASSERT_TRUE(module.fingers().store(7, "index"));
    EXPECT_EQ(listedSlots(connection.handle(), &connection.ctx), (std::vector<uint64_t>{7}));
}

TEST(FactoryHIDConnection, AModuleBehindHIDReportsAnswersThroughItsCore) {
    expectModuleThroughCore<emu::HidReportFirmware>(HID_FP_MODULE, "/dev/hidraw-factory-module",
                                                    emu::HidReportLayout::key());
}

TEST(FactoryHIDConnection, ACorbyModuleAnswersThroughItsCore) {
    expectModuleThroughCore<emu::CorbyFirmware>(MASS_CORBE_G517, "corby-factory-module");
}

// A key that answers the serial-number read (80 30, Le 0x19) with 25 bytes whose bytes 9
// to 16 are the serial number, then 90 00; anything else with 6D 00.
std::optional<Bytes> keyAnswer(const Bytes& apdu) {
    if (apdu.size() < 2 || apdu[0] != 0x80 || apdu[1] != 0x30) {
        return Bytes{0x6D, 0x00};
    }
    // The filler 0xEE differs from the serial bytes and from zero, so a read at a wrong offset
    // shows in the result.
    Bytes reply(25, 0xEE);
    for (size_t i = 0; i < 8; ++i) {
        reply[9 + i] = static_cast<uint8_t>(0x51 + i);
    }
    reply.push_back(0x90);
    reply.push_back(0x00);
    return reply;
}

TEST(FactoryHIDConnection, AKeyBehindHIDReportsAnswersThroughItsCore) {
    emu::HidReportFirmware firmware(emu::HidReportLayout::key(), keyAnswer);
    emu::MessageDevice link(firmware);
    ASSERT_NE(link.device(), nullptr);
    LinkConnection connection(link.device(), HID_RUVORO);
    ASSERT_EQ(connection.open("/dev/hidraw-factory-key"), cosret::OK);
    // Eight serial bytes, 0x51 to 0x58, followed by 24 zeros: none of the 0xEE filler may leak
    // into the field.
    Bytes expected(32, 0);
    for (size_t i = 0; i < 8; ++i) {
        expected[i] = static_cast<uint8_t>(0x51 + i);
    }
    EXPECT_EQ(serialOf(connection.handle(), &connection.ctx), expected);
    // One frame in total: opening the connection sends nothing to the key, and the serial number
    // takes a single command.
    ASSERT_EQ(firmware.frames().size(), 1u);
    // After the four header bytes comes an extended-length Le, 00 00 19, asking for 25 bytes, the
    // size of the reply without its status word.
    EXPECT_EQ(firmware.frames()[0], (Bytes{0x80, 0x30, 0x00, 0x00, 0x00, 0x00, 0x19}));
}

}  // namespace
