/*
 * Checks the Vexo disk's device object: connecting and disconnecting, random numbers, version and
 * serial number, formatting and the disk information sector. Two kinds of traffic meet here: bare
 * sectors addressed by a command block, which the tests find in disk->written and reads(), and
 * framed commands, which appear in commands(). Connecting reads a random number, writes an
 * authentication sector enciphered under a key derived from it, and then opens the channel;
 * disconnecting shuts the channel if it is open. The fixture scripts the random number, the
 * version and the serial number, so the expected bytes can be computed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "COSAPI/disk/DevAPI_VexoDisk.h"
#include "tests/unit/disk/DiskApiTestSupport.h"

namespace {

using disktest::Bytes;
using disktest::DiskApiTest;
using disktest::hex;
using disktest::kChannelCdb;
using disktest::Phase;
using disktest::sectorWith;
using disktest::ToHex;

// Command blocks that identify the bare sectors. The two sectors that are read start with 3C and
// the one that is written starts with 3B; the second byte tells them apart as well.
const Bytes kRandomCdb = hex("3C060100000000000100000000004F00");
const Bytes kAuthCdb = hex("3B070100000000000100000000004F00");
const Bytes kInfoCdb = hex("3C050100000000000100000000004F00");

// Gives n consecutive values beginning at from, wrapping after ff. In such data a reversed or
// shifted copy is easy to recognise.
Bytes counting(unsigned char from, size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<unsigned char>(from + i);
    }
    return bytes;
}

class ParserLessVexo : public DevAPI_VexoDisk {
  public:
    // Keeps the transport and drops the parser, so the tests can see which check comes second.
    explicit ParserLessVexo(BaseAPIEx_Vexo* transport) : DevAPI_VexoDisk(transport) {
        m_link.m_recvParser.reset();
    }
};

// A Vexo disk: its random number 00 .. 1F, the channel and information sectors under
// the Vexo key, the authentication sector under the key the host derives.
class VexoDevTest : public DiskApiTest {
  protected:
    VexoDevTest() : DiskApiTest(disktest::kVexoKey) {
        disk->sectors[kRandomCdb] = sectorWith(2, counting(0x00, 32));
        // Names the sectors that the emulated disk handles under the Vexo key. The authentication
        // sector is left out and is stored as it arrived, so a test can decipher it with the
        // derived key.
        disk->keyed = [](const Bytes& cdb) { return cdb == kChannelCdb || cdb == kInfoCdb; };
        // Version and serial are read when the command arrives, so a test can change either field
        // between calls. Any command other than 7F is answered with the serial number.
        disk->onCommand = [this](const emu::DiskCommand& command) {
            return disktest::answerOk(command, command.command == 0x7F ? version : serial);
        };
    }
    std::vector<Phase> reads() const { return disktest::barePhases(*link, devdir::BULK_READ); }

    BaseAPIEx_Vexo transport;
    DevAPI_VexoDisk dev{&transport};
    Bytes version = Bytes{'V', 'X', '-', 'v', '1', '.', '2', '3'};
    Bytes serial = Bytes{'S', 'N', '0', '1'};
};

// Goes through three objects, one without a transport, one without a parser and one complete, to
// fix the order of the checks. The device pointer is null throughout, so every expected code has
// to come from the host.
TEST(VexoDeviceChecks, TransportThenParserThenArguments) {
    DevAPI_VexoDisk none(nullptr);
    unsigned long length = 32;
    _COSAPI_DevInfo info{};
    _Vexo_DiskInfo diskInfo{};
    const Bytes key(32, 1);
    EXPECT_EQ(none.getDeviceInfo(nullptr, nullptr, 0x8, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(none.formatDevice(nullptr, nullptr, 0, nullptr, 0), cosret::BASEAPI_INVALID);
    EXPECT_EQ(none.initdevice(nullptr, nullptr, nullptr, 0), cosret::BASEAPI_INVALID);
    EXPECT_EQ(none.genRandom(nullptr, nullptr, nullptr, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(none.devAuth(nullptr, nullptr, nullptr, 0), cosret::BASEAPI_INVALID);
    EXPECT_EQ(none.connectThirdParty(nullptr, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(none.getDiskInfo(nullptr, nullptr, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(none.getChallenge(nullptr, nullptr, nullptr, &length), cosret::NOT_SUPPORTED);

    BaseAPIEx_Vexo transport;
    ParserLessVexo noParser(&transport);
    EXPECT_EQ(noParser.getDeviceInfo(nullptr, nullptr, 0x8, nullptr), cosret::RECVPARSER_INVALID);
    EXPECT_EQ(noParser.formatDevice(nullptr, nullptr, 0, nullptr, 0), cosret::RECVPARSER_INVALID);
    EXPECT_EQ(noParser.initdevice(nullptr, nullptr, nullptr, 0), cosret::RECVPARSER_INVALID);
    // A valid key is passed, so the missing parser is the only thing left to complain about.
    EXPECT_EQ(noParser.devAuth(nullptr, nullptr, key.data(), 32), cosret::RECVPARSER_INVALID);
    EXPECT_EQ(noParser.getDiskInfo(nullptr, nullptr, &diskInfo), cosret::RECVPARSER_INVALID);

    DevAPI_VexoDisk dev(&transport);
    unsigned int mask = 0;
    EXPECT_EQ(dev.getSupportedDevInfo(&mask), cosret::OK);
    // The mask joins the two supported bits: 0x10 for the version and 0x08 for the serial number.
    EXPECT_EQ(mask, 0x18u);
    EXPECT_EQ(dev.getSupportedDevInfo(nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(dev.getDeviceInfo(nullptr, nullptr, 0x8, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(dev.getDeviceInfo(nullptr, nullptr, 0x8000, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(dev.genRandom(nullptr, nullptr, nullptr, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(dev.getDiskInfo(nullptr, nullptr, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(dev.devAuth(nullptr, nullptr, nullptr, 32), cosret::ARGUMENTBAD);
    const Bytes longKey(129, 1);
    EXPECT_EQ(dev.devAuth(nullptr, nullptr, longKey.data(), 129), cosret::ARGUMENTBAD);
}

// Follows a whole connection. The order is fixed: random number, authentication, channel opening;
// the key depends on the random number and the channel is opened only after authentication.
TEST_F(VexoDevTest, ConnectionAuthenticatesUnderTheReversedRandom) {
    ASSERT_EQ(dev.initdevice(device(), &ctx, nullptr, 0), cosret::OK);
    ASSERT_EQ(disk->written.size(), 2u);
    EXPECT_EQ(ToHex(disk->written[0].cdb), ToHex(kAuthCdb));
    // The host's key is the random number back to front: 00 01 .. 1f becomes 1f 1e .. 00.
    Bytes key = counting(0x00, 32);
    std::reverse(key.begin(), key.end());
    EXPECT_EQ(ToHex(key).substr(0, 4), "1f1e");
    // The deciphered sector is zero apart from three pieces: 18 bytes of platform flag at the
    // start, one value at offset 32 and a 10-byte vendor tag from offset 33.
    Bytes expected(512, 0x00);
    std::copy(disk_family::kVexoPlatformFlag, disk_family::kVexoPlatformFlag + 18,
              expected.begin());
    expected[32] = disk_family::kVexoAuthValue;
    std::copy(disk_family::kVexoVendorTag, disk_family::kVexoVendorTag + 10, expected.begin() + 33);
    EXPECT_EQ(ToHex(disktest::aes(key.data(), disk->written[0].data, false)), ToHex(expected));
    // Then the channel, under the Vexo key (the disk deciphered it).
    EXPECT_EQ(ToHex(disk->written[1].cdb), ToHex(kChannelCdb));
    EXPECT_EQ(ToHex(Bytes(disk->written[1].data.begin(), disk->written[1].data.begin() + 4)),
              "aa550000");
    ASSERT_EQ(reads().size(), 1u);
    EXPECT_EQ(ToHex(reads()[0].cdb), ToHex(kRandomCdb));

    // Closing writes the opening's first two bytes swapped, 55 aa instead of aa 55. The second
    // call also succeeds but writes nothing, because the channel is already shut.
    EXPECT_EQ(dev.uninitdevice(closableDevice(), &ctx), cosret::OK);
    ASSERT_EQ(disk->written.size(), 3u);
    EXPECT_EQ(ToHex(Bytes(disk->written[2].data.begin(), disk->written[2].data.begin() + 4)),
              "55aa0000");
    EXPECT_EQ(dev.uninitdevice(closableDevice(), &ctx), cosret::OK);
    EXPECT_EQ(disk->written.size(), 3u);
}

TEST_F(VexoDevTest, AFailedAuthenticationKeepsTheChannelShut) {
    // The link fails the call after the random number's read: the authentication write.
    disk->afterRead = [this](const Bytes&) { link->failNextCall(devio::COMMUNICATE_FAIL); };
    // A failed write during authentication is reported as an authentication failure, not as the
    // link's communication error.
    EXPECT_EQ(dev.initdevice(device(), &ctx, nullptr, 0), cosret::DEV_AUTH_FAIL);
    EXPECT_TRUE(disk->written.empty());
    disk->afterRead = nullptr;
    // The object must remember that the channel was not opened: disconnecting succeeds without
    // sending a close sector.
    EXPECT_EQ(dev.uninitdevice(closableDevice(), &ctx), cosret::OK);
    EXPECT_TRUE(disk->written.empty());
}

// A null buffer asks for the size and gets 32, at the cost of one read. A capacity of 31 is
// refused, while 40 is accepted and reduced to the 32 bytes delivered.
TEST_F(VexoDevTest, RandomNumberRoomAndLength) {
    unsigned long length = 0;
    ASSERT_EQ(dev.genRandom(device(), &ctx, nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(reads().size(), 1u);
    Bytes random(32);
    length = 31;
    EXPECT_EQ(dev.genRandom(device(), &ctx, random.data(), &length), cosret::BUFFER_TOO_SMALL);
    length = 40;
    ASSERT_EQ(dev.genRandom(device(), &ctx, random.data(), &length), cosret::OK);
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(ToHex(random), ToHex(counting(0x00, 32)));
}

// The version is taken from the four characters after "-v": the digit, a zero byte, then the two
// digits behind the dot, so 1.23 becomes 01 00 02 03. The search is case-sensitive and passes over
// a minus not followed by v, and fewer than four characters make the reply invalid.
TEST_F(VexoDevTest, VersionFollowsTheMinusV) {
    struct Case {
        const char* text;
        COSAPI_RET result;
        const char* version;
    };
    const Case cases[] = {
        {"VX-v1.23", cosret::OK, "01000203"},
        {"disk-v2.07 build", cosret::OK, "02000007"},
        {"a-b-vX.YZ", cosret::OK, "2800292a"},
        {"disk-V2.07", cosret::RECEIVE_DATA_INVALID, "eeeeeeee"},
        {"disk-v2.0", cosret::RECEIVE_DATA_INVALID, "eeeeeeee"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        version = Bytes(c.text, c.text + std::strlen(c.text));
        _COSAPI_DevInfo info;
        // The filler makes a partly written version visible: the two failing cases must still show
        // eeeeeeee.
        std::memset(&info, 0xEE, sizeof(info));
        EXPECT_EQ(dev.getDeviceInfo(device(), &ctx, 0x10, &info), c.result);
        EXPECT_EQ(ToHex(Bytes(info.pbCOSVersion, info.pbCOSVersion + 4)), c.version);
    }
}

// Asking for both items sends 7F and then 7E, whatever the order of their bits in the mask; asking
// for the serial number alone sends just 7E.
TEST_F(VexoDevTest, VersionBeforeSerialNumber) {
    _COSAPI_DevInfo info{};
    ASSERT_EQ(dev.getDeviceInfo(device(), &ctx, 0x18, &info), cosret::OK);
    ASSERT_EQ(commands().size(), 2u);
    EXPECT_EQ(commands()[0].command, 0x7F);
    EXPECT_EQ(commands()[1].command, 0x7E);
    EXPECT_TRUE(commands()[1].data.empty());
    EXPECT_STREQ(reinterpret_cast<const char*>(info.pbSerialNumber), "SN01");
    ASSERT_EQ(dev.getDeviceInfo(device(), &ctx, 0x8, &info), cosret::OK);
    EXPECT_EQ(commands().size(), 3u);
    EXPECT_EQ(commands()[2].command, 0x7E);
    EXPECT_EQ(firmware.refusedSectors(), 0u);

    // Thirty-two characters are the longest serial number accepted, and 33 are refused. The
    // comparison is by bytes, since a full field need not end in a terminator.
    serial = Bytes(32, 'Z');
    ASSERT_EQ(dev.getDeviceInfo(device(), &ctx, 0x8, &info), cosret::OK);
    EXPECT_EQ(ToHex(Bytes(info.pbSerialNumber, info.pbSerialNumber + 32)), ToHex(serial));
    serial.push_back('Z');
    EXPECT_EQ(dev.getDeviceInfo(device(), &ctx, 0x8, &info), cosret::BUFFER_TOO_SMALL);
}

TEST_F(VexoDevTest, BusyDiskIsAskedAgain) {
    firmware.answerBusy(3);
    _COSAPI_DevInfo info{};
    ASSERT_EQ(dev.getDeviceInfo(device(), &ctx, 0x10, &info), cosret::OK);
    EXPECT_EQ(firmware.busyAnswers(), 3u);
    // Three busy answers and the final one make four reads for a single command.
    EXPECT_EQ(disktest::callsIn(*link, devdir::BULK_READ).size(), 4u);
}

// The number 7 and the two data bytes are accepted but not sent. The second half scripts a
// refusal: 55 with its top bit set is d5, and status 0E comes back as an invalid command.
TEST_F(VexoDevTest, FormatIsOneCommandWithoutData) {
    const Bytes ignored = hex("0102");
    EXPECT_EQ(dev.formatDevice(device(), &ctx, 7, ignored.data(), 2), cosret::OK);
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0].command, 0x55);
    EXPECT_TRUE(commands()[0].data.empty());
    disk->onCommand = [](const emu::DiskCommand& command) {
        return emu::DiskAnswer{static_cast<uint8_t>(command.command | 0x80), 0x0E, {}};
    };
    EXPECT_EQ(dev.formatDevice(device(), &ctx, 0, nullptr, 0), cosret::COMMAND_INVALID);
}

// The fields lie back to back: two 16-bit values with the low byte first (34 12 is 0x1234), then
// texts of 8, 16 and 20 characters without terminators between them.
TEST_F(VexoDevTest, DiskInformationFieldByField) {
    Bytes front = hex("34127856");
    const std::string texts =
        "ABCDEFGH"
        "0123456789abcdef"
        "twenty-characters-xy";
    front.insert(front.end(), texts.begin(), texts.end());
    disk->sectors[kInfoCdb] = sectorWith(0, front);
    _Vexo_DiskInfo info;
    // Filling the structure with EE means the string comparisons below can succeed only if the
    // call writes a terminator after each text.
    std::memset(&info, 0xEE, sizeof(info));
    ASSERT_EQ(dev.getDiskInfo(device(), &ctx, &info), cosret::OK);
    EXPECT_EQ(info.firstValue, 0x1234);
    EXPECT_EQ(info.secondValue, 0x5678);
    EXPECT_STREQ(info.shortText, "ABCDEFGH");
    EXPECT_STREQ(info.middleText, "0123456789abcdef");
    EXPECT_STREQ(info.longText, "twenty-characters-xy");
}

}  // namespace
