#include <gtest/gtest.h>

#include "COSAPI/devices/FPAPI_SKFKeys.h"
#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "emulator/serial/SerialModuleFirmware.h"
#include "tests/unit/transport/HidTestSupport.h"
#include "tests/unit/transport/SerialTestSupport.h"

// One listing of a fingerprint key through each key transport and its real framing, to
// a device on a user device type.
namespace {

using devicetest::Bytes;
using devicetest::hex;

// The key holds fingers 1 and 2; the APDU it saw is kept.
struct ListingKey {
    Bytes seen;
    Bytes answer(const Bytes& apdu) {
        seen = apdu;
        return hex("0102 9000");
    }
};

void expectListing(SKFKeyFPAPI& key, void* device, const ListingKey& fake) {
    _COSAPI_FPRecord records[2] = {};
    unsigned long count = 2;
    _cosDeviceContext ctx{};
    ASSERT_EQ(key.getFPList(device, &ctx, records, &count), cosret::OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(records[0].index, 1u);
    EXPECT_EQ(records[1].index, 2u);
    EXPECT_EQ(fake.seen, hex("80F68000 000000"));
}

// The key's frame behind the module prefix and a two-byte length.
Bytes prefixed(const Bytes& body) {
    Bytes out = hex("564E524BC0");
    out.push_back(static_cast<unsigned char>(body.size() >> 8));
    out.push_back(static_cast<unsigned char>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes unprefixed(const Bytes& frame) {
    return frame.size() < 7 ? Bytes{} : Bytes(frame.begin() + 7, frame.end());
}

class HidKeySmoke : public hidtest::HidTest {
  protected:
    static emu::HidReportLayout keyLayout() {
        emu::HidReportLayout layout = emu::HidReportLayout::key();
        layout.channelByte = 0xD0;
        return layout;
    }
    HidKeySmoke() : HidTest(keyLayout()) {
        handler = [this](const Bytes& frame) { return fake.answer(frame); };
    }
    ListingKey fake;
};

TEST_F(HidKeySmoke, ListsTheFingersOnTheKeysChannel) {
    BaseAPIEx_HIDKey transport;
    FPAPI_SKFKey key(&transport);
    expectListing(key, device(), fake);
    EXPECT_EQ(firmware.badReports(), 0u);
}

class UsbKeySmoke : public devicetest::FrameDeviceTest {
  protected:
    UsbKeySmoke() {
        handler = [this](const Bytes& frame) { return prefixed(fake.answer(unprefixed(frame))); };
    }
    ListingKey fake;
};

TEST_F(UsbKeySmoke, ListsTheFingersInModuleFrames) {
    BaseAPIEx_WBFKey transport;
    FPAPI_SKFUKey key(&transport);
    expectListing(key, device(), fake);
}

// The SPI key's end of the byte stream: one packet per write.
class SPIKeyFirmware : public emu::SerialFirmware {
  public:
    void receive(Bytes& input, std::vector<Bytes>& replies) override {
        replies.push_back(prefixed(fake.answer(unprefixed(input))));
        input.clear();
    }
    ListingKey fake;
};

using SPIKeySmoke = serialtest::SerialTest<SPIKeyFirmware>;

TEST_F(SPIKeySmoke, ListsTheFingersInStreamPackets) {
    BaseAPIEx_SPIKey transport;
    FPAPI_SKFSPIKey key(&transport);
    expectListing(key, device(), firmware.fake);
}

class SerialKeySmoke : public serialtest::SerialTest<emu::SerialModuleFirmware> {
  protected:
    void SetUp() override {
        SerialTest::SetUp();
        firmware.setHandler([this](const Bytes& body) { return fake.answer(body); });
    }
    ListingKey fake;
};

TEST_F(SerialKeySmoke, ListsTheFingersInModulePackets) {
    BaseAPIEx_SerialFPModule transport;
    FPAPI_SKFSerial key(&transport);
    expectListing(key, device(), fake);
    EXPECT_EQ(firmware.badPackets(), 0u);
}

}  // namespace
