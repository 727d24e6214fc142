/*
 * Each test puts a fake key behind an emulated link, connects a real key class through its real
 * transport, and checks both ends of the exchange. The fixture's handler removes the link's
 * framing, the fake records the bare APDU and returns fixed data with a status word, and the
 * handler frames that reply again. Two shared helpers, one for finger listing and one for PIN
 * information, make the calls and compare the decoded result with the recorded APDU. Transports
 * may therefore differ in framing but must carry identical APDU bytes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "COSAPI/devices/FPAPI_SKFKeys.h"
#include "COSAPI/protocol/BaseAPIEx_5813Talven.h"
#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/skf/SKFAPI_SKFKeys2.h"
#include "COSAPI/skf/SKFRecords.h"
#include "emulator/module/ModuleFrame.h"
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
        // Two data bytes, one per finger number, followed by the success status word 9000.
        return hex("0102 9000");
    }
};

// Returns void because ASSERT_* needs it; a failed assertion leaves this helper, not the test that
// called it. `count` goes in as the capacity of `records` and comes back as the number of fingers
// found.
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
Bytes keyPrefixed(const Bytes& body) {
    // A four-byte body 01029000 becomes 564E524BC0 0004 01029000, with the length's high byte
    // first.
    Bytes out = hex("564E524BC0");
    out.push_back(static_cast<unsigned char>(body.size() >> 8));
    out.push_back(static_cast<unsigned char>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Drops the five prefix bytes and two length bytes without checking their values. A frame shorter
// than seven bytes yields an empty APDU, since stepping past its end would be undefined.
Bytes keyUnprefixed(const Bytes& frame) {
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
        // The frame goes to the fake as it arrives, so the APDU comparison also shows that no
        // report framing is left in it.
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
        handler = [this](const Bytes& frame) {
            return keyPrefixed(fake.answer(keyUnprefixed(frame)));
        };
    }
    ListingKey fake;
};

TEST_F(UsbKeySmoke, ListsTheFingersInModuleFrames) {
    BaseAPIEx_WBFKey transport;
    FPAPI_SKFUKey key(&transport);
    expectListing(key, device(), fake);
}

// The SPI key's end of the byte stream: one packet per write.
class ListingSPIKeyFirmware : public emu::SerialFirmware {
  public:
    // Takes the whole buffer as a single packet and does no reassembly, then clears it to mark
    // every byte as consumed.
    void receive(Bytes& input, std::vector<Bytes>& replies) override {
        replies.push_back(keyPrefixed(fake.answer(keyUnprefixed(input))));
        input.clear();
    }
    ListingKey fake;
};

using SPIKeySmoke = serialtest::SerialTest<ListingSPIKeyFirmware>;

TEST_F(SPIKeySmoke, ListsTheFingersInStreamPackets) {
    BaseAPIEx_SPIKey transport;
    FPAPI_SKFSPIKey key(&transport);
    expectListing(key, device(), firmware.fake);
}

// A serial module whose packets' bodies `Fake` answers.
template <class Fake>
class SerialFakeSmoke : public serialtest::SerialTest<emu::SerialModuleFirmware> {
  protected:
    // The handler goes in after the base set-up and before the test body sends anything. It
    // receives packet bodies, so the fake sees the APDU without packet framing.
    void SetUp() override {
        SerialTest::SetUp();
        firmware.setHandler([this](const Bytes& body) { return fake.answer(body); });
    }
    Fake fake;
};

using SerialKeySmoke = SerialFakeSmoke<ListingKey>;

TEST_F(SerialKeySmoke, ListsTheFingersInModulePackets) {
    BaseAPIEx_SerialFPModule transport;
    FPAPI_SKFSerial key(&transport);
    expectListing(key, device(), fake);
    EXPECT_EQ(firmware.badPackets(), 0u);
}

// The smart-key command set of the TF-card, serial and UART keys, each through its real
// transport: a PIN's information, asked twice.
struct PinInfoKey {
    std::vector<Bytes> seen;
    Bytes answer(const Bytes& apdu) {
        seen.push_back(apdu);
        return hex("050301 9000");
    }
};

// The second round must produce the same answer and the same APDU, so state that a transport
// carries between exchanges may not leak into the command.
void expectPinInfo(SKFAPI& key, void* device, const PinInfoKey& fake) {
    _cosDeviceContext ctx{};
    for (int i = 0; i < 2; ++i) {
        _COSAPI_SKF_PinInfo info{};
        ASSERT_EQ(key.getPinInfo(device, &ctx, 1, 0x1234, &info), cosret::OK);
        const unsigned char first[2] = {0x05, 0x03};
        // Compares the stored bytes, not a number, so the check doesn't depend on the host's byte
        // order.
        EXPECT_EQ(std::memcmp(&info.field16, first, 2), 0);
        EXPECT_EQ(info.field8, 0x01);
    }
    ASSERT_EQ(fake.seen.size(), 2u);
    // After the four header bytes come the extended data length 000002, the data 1234 with its
    // high byte first, and the expected length 0003, which matches the three data bytes the fake
    // returns.
    EXPECT_EQ(fake.seen[0], hex("80140001 000002 1234 0003"));
    EXPECT_EQ(fake.seen[1], fake.seen[0]);
}

// The card echoes each block's sequence number; the blocks' kinds and numbers are kept.
class TalvenKeySmoke : public devicetest::FrameDeviceTest {
  protected:
    TalvenKeySmoke() {
        handler = [this](const Bytes& frame) -> std::optional<Bytes> {
            // Block fields are read high byte first: sequence at 4, kind at 6, APDU length at 8,
            // and the APDU from 12. The 11-byte PIN request thus occupies bytes 12 to 22.
            const uint16_t sequence = static_cast<uint16_t>(frame[4] << 8 | frame[5]);
            const size_t n = static_cast<size_t>(frame[8] << 8 | frame[9]);
            sequences.push_back(sequence);
            kinds.push_back(Bytes(frame.begin() + 6, frame.begin() + 8));
            const Bytes apdu(frame.begin() + 12, frame.begin() + 12 + n);
            return devicetest::cardReply(sequence, 0, fake.answer(apdu));
        };
    }
    PinInfoKey fake;
    std::vector<uint16_t> sequences;
    std::vector<Bytes> kinds;
};

TEST_F(TalvenKeySmoke, PinInformationInCardBlocks) {
    BaseAPIEx_5813Talven transport;
    SKFAPI_5813Talven key(&transport);
    expectPinInfo(key, device(), fake);
    ASSERT_EQ(sequences.size(), 2u);
    // Only the step between blocks is fixed, not the starting number. The cast keeps the check
    // valid at the wrap, where FFFF is followed by 0000.
    EXPECT_EQ(sequences[1], static_cast<uint16_t>(sequences[0] + 1));
    EXPECT_EQ(kinds[0], hex("7004"));
}

using SerialSKFKeySmoke = SerialFakeSmoke<PinInfoKey>;

TEST_F(SerialSKFKeySmoke, PinInformationInModulePackets) {
    BaseAPIEx_SerialFPModule transport;
    SKFAPI_SKFSerial key(&transport);
    expectPinInfo(key, device(), fake);
    EXPECT_EQ(firmware.badPackets(), 0u);
}

// The UART key's APDU travels as the body of a module packet, its reply likewise.
class UartKeySmoke : public devicetest::FrameDeviceTest {
  protected:
    UartKeySmoke() {
        // Two layers are handled here: the APDU is the body of a packet, and the reply packet is
        // in turn wrapped in the key prefix and length. A frame that doesn't parse as a complete
        // packet gets no answer.
        handler = [this](const Bytes& frame) -> std::optional<Bytes> {
            const emu::ParseResult parsed = emu::parseHostFrame(frame, std::nullopt);
            if (parsed.status != emu::ParseStatus::Complete) {
                return std::nullopt;
            }
            return keyPrefixed(emu::buildPacket(fake.answer(parsed.packet.body), nullptr));
        };
    }
    PinInfoKey fake;
};

TEST_F(UartKeySmoke, PinInformationInsideModulePackets) {
    BaseAPIEx_WBFKey transport;
    SKFAPI_SKFUartUKey key(&transport);
    expectPinInfo(key, device(), fake);
}

}  // namespace
