/*
 * Tests how the disk API classes read device information and challenges, authenticate to the disk,
 * and open and close the channel, against an emulated disk with prepared sectors. Serial number,
 * COS version, disk name and challenge come from bare sector reads, while firmware version and
 * disk text come from framed commands answered by `onCommand`. A write can be seen twice:
 * `writes()` gives the bytes on the wire, and `disk->written` gives them after the emulator has
 * deciphered them. The connection tests depend on order, because an API object remembers whether
 * it opened the channel and sends the closing sector only then.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "COSAPI/disk/DevAPI_FPDiskBase.h"
#include "COSAPI/disk/DevAPI_FPDiskVRKO.h"
#include "COSAPI/disk/DevAPI_SafeDisk.h"
#include "tests/unit/disk/DiskApiTestSupport.h"

namespace {

using disktest::Bytes;
using disktest::DiskApiTest;
using disktest::hex;
using disktest::kChannelCdb;
using disktest::Phase;
using disktest::ToHex;

const Bytes kSerialCdb = hex("3C030000000000000000000000000000");
const Bytes kVersionCdb = hex("3C050100000000000000000000000000");
const Bytes kChallengeCdb = hex("3C060100000000000000000000000000");
const unsigned char* const kKey1 = disk_family::kDiskAuthKeys[1];

Bytes leadingSector(const Bytes& front) {
    return disktest::sectorWith(0, front);
}

// COS version 01 02 03 04, then the characters 'a' to 'x' with a high byte 0x30.
Bytes versionSector() {
    // The characters take up bytes 4 to 51 in pairs, low byte first. The high bytes are there to
    // be dropped: 0x30 is the character '0', so one that slipped into the name would be visible.
    Bytes front = hex("01020304");
    for (int i = 0; i < 24; ++i) {
        front.push_back(static_cast<unsigned char>('a' + i));
        front.push_back(0x30);
    }
    return leadingSector(front);
}

// Opening and closing differ in the order of the first two bytes; the other 510 are zero in both.
Bytes channelSector(bool open) {
    return leadingSector(open ? hex("AA55") : hex("55AA"));
}

// An API object whose receive parser is taken away after construction, so that a test can reach
// the RECVPARSER_INVALID results while the transport is present.
template <class Api>
class ParserLess : public Api {
  public:
    template <class... Args>
    explicit ParserLess(Args... args) : Api(args...) {
        // `this->` is required because the base class depends on the template parameter; without
        // it the compiler would not look for m_link there.
        this->m_link.m_recvParser.reset();
    }
};

// A fingerprint disk holding the secure-disk key, with its three bare sectors.
class FPDiskDevTest : public DiskApiTest {
  protected:
    // The default gives a disk with a key. PlainFPDiskDevTest passes nullopt to get the same
    // sectors on a disk without one.
    explicit FPDiskDevTest(std::optional<emu::DiskKey> key = disktest::kTRKey) : DiskApiTest(key) {
        // A length byte of 4, then the text "1234".
        disk->sectors[kSerialCdb] = leadingSector(hex("0431323334"));
        disk->sectors[kVersionCdb] = versionSector();
        disk->sectors[kChallengeCdb] = devicetest::pattern(512, 3);
    }
    std::vector<Phase> reads() const { return disktest::barePhases(*link, devdir::BULK_READ); }
    std::vector<Phase> writes() const { return disktest::barePhases(*link, devdir::WRITE); }

    BaseAPIEx_VexoTR transport;
    // `true` makes this object send the channel sector under the key; the plain test builds its
    // own object with `false`.
    DevAPI_FPDiskBase dev{&transport, true};
};

class PlainFPDiskDevTest : public FPDiskDevTest {
  protected:
    PlainFPDiskDevTest() : FPDiskDevTest(std::nullopt) {}
};

// Obstacles are removed one at a time: first there is no transport, then a transport but no
// parser, then both but bad arguments. The device stays null throughout, so the result code tells
// which check was reached first.
TEST(DiskDeviceChecks, TransportThenParserThenArguments) {
    DevAPI_FPDiskBase base(nullptr, true);
    DevAPI_FPDiskVRKO vrko(nullptr);
    DevAPI_SafeDisk safe(nullptr);
    unsigned long length = 1;
    for (DevAPI* dev : std::initializer_list<DevAPI*>{&base, &vrko, &safe}) {
        EXPECT_EQ(dev->getDeviceInfo(nullptr, nullptr, 0x8, nullptr), cosret::BASEAPI_INVALID);
        EXPECT_EQ(dev->getChallenge(nullptr, nullptr, nullptr, nullptr), cosret::BASEAPI_INVALID);
        EXPECT_EQ(dev->externalAuth(nullptr, nullptr, 1ul), cosret::BASEAPI_INVALID);
        EXPECT_EQ(dev->initdevice(nullptr, nullptr, nullptr, 0), cosret::BASEAPI_INVALID);
    }
    EXPECT_EQ(base.formatDevice(nullptr, nullptr, 0, nullptr, 0), cosret::BASEAPI_INVALID);
    EXPECT_EQ(vrko.formatDevice(nullptr, nullptr, 0, nullptr, 0), cosret::BASEAPI_INVALID);
    // This class does not format at all, so the missing transport goes unreported.
    EXPECT_EQ(safe.formatDevice(nullptr, nullptr, 0, nullptr, 0), cosret::NOT_SUPPORTED);
    // 600 is above the length refused further down, yet the missing transport is reported first.
    EXPECT_EQ(base.innerExternalAuth(nullptr, nullptr, 0, nullptr, 600), cosret::BASEAPI_INVALID);
    EXPECT_EQ(base.connectThirdParty(nullptr, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(vrko.handshake(nullptr, nullptr), cosret::BASEAPI_INVALID);

    BaseAPIEx_VexoTR transport;
    ParserLess<DevAPI_FPDiskBase> noParser(&transport, true);
    ParserLess<DevAPI_FPDiskVRKO> noParserVrko(&transport);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(noParser.getDeviceInfo(nullptr, nullptr, 0x8, nullptr), cosret::RECVPARSER_INVALID);
    EXPECT_EQ(noParser.getChallenge(nullptr, nullptr, nullptr, &length),
              cosret::RECVPARSER_INVALID);
    EXPECT_EQ(noParser.innerExternalAuth(nullptr, nullptr, 0, nullptr, 0),
              cosret::RECVPARSER_INVALID);
    EXPECT_EQ(noParser.connectThirdParty(nullptr, nullptr), cosret::RECVPARSER_INVALID);
    EXPECT_EQ(noParser.initdevice(nullptr, nullptr, nullptr, 0), cosret::RECVPARSER_INVALID);
    EXPECT_EQ(noParserVrko.initdevice(nullptr, nullptr, nullptr, 0), cosret::RECVPARSER_INVALID);
    EXPECT_EQ(noParserVrko.handshake(nullptr, nullptr), cosret::RECVPARSER_INVALID);

    DevAPI_FPDiskBase full(&transport, true);
    EXPECT_EQ(full.getDeviceInfo(nullptr, nullptr, 0x8, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(full.getChallenge(nullptr, nullptr, nullptr, &length), cosret::ARGUMENTBAD);
    EXPECT_EQ(full.innerExternalAuth(nullptr, nullptr, 0, nullptr, 1), cosret::ARGUMENTBAD);
    // pbChipID merely supplies a non-null pointer; the length of 512 is what gets refused.
    EXPECT_EQ(full.innerExternalAuth(nullptr, nullptr, 0, info.pbChipID, 512), cosret::ARGUMENTBAD);
    EXPECT_EQ(full.getSupportedDevInfo(nullptr), cosret::ARGUMENTBAD);
    // On the base class a handshake succeeds even with a null device, whereas the VRKO one above
    // needs a transport and a parser.
    EXPECT_EQ(full.handshake(nullptr, nullptr), cosret::OK);
}

TEST(DiskDeviceMasks, EachClassReportsItsFields) {
    BaseAPIEx_VexoTR tr;
    BaseAPIEx_SafeDisk safeTransport;
    DevAPI_FPDiskBase base(&tr, false);
    DevAPI_FPDiskType1 type1(&tr, true);
    DevAPI_FPDiskType2 type2(&tr, true);
    DevAPI_FPDiskType3 type3(&tr, true);
    DevAPI_FPDiskVRKO vrko(&tr);
    DevAPI_SafeDisk safe(&safeTransport);
    // 0x98018 is 0x80000 + 0x10000 + 0x8000 + 0x10 + 0x8: disk name, disk text, firmware version,
    // COS version and serial number. Type 3 lacks 0x80000, and DevAPI_SafeDisk reports the serial
    // number alone. The flag of the base object, `false` here, does not change its mask.
    const std::pair<DevAPI*, unsigned int> cases[] = {
        {&base, 0x98018},  {&type1, 0x98018}, {&type2, 0x98018},
        {&type3, 0x18018}, {&vrko, 0x98018},  {&safe, 0x8},
    };
    for (const auto& [dev, expected] : cases) {
        unsigned int mask = 0;
        EXPECT_EQ(dev->getSupportedDevInfo(&mask), cosret::OK);
        EXPECT_EQ(mask, expected);
    }
}

TEST_F(FPDiskDevTest, DiskVersionNameFromTheLowBytes) {
    DevAPI_FPDiskType3 type3(&transport, true);
    _COSAPI_DevInfo info{};
    // Type 3 does not offer this field, and the refusal comes before any traffic.
    EXPECT_EQ(type3.getDeviceInfo(device(), &ctx, 0x80000, &info), cosret::NOT_SUPPORTED);
    EXPECT_TRUE(link->calls().empty());

    // The fill tells fields that were left alone from fields that were set to zero.
    std::memset(&info, 0xEE, sizeof(info));
    ASSERT_EQ(dev.getDeviceInfo(device(), &ctx, 0x80000, &info), cosret::OK);
    ASSERT_EQ(reads().size(), 1u);
    EXPECT_EQ(ToHex(reads()[0].cdb), ToHex(kVersionCdb));
    // The 24 characters span two 16-byte fields: a to p fill the first, leaving no room for a
    // terminator, and q to x take half of the second. Both are therefore read by length, not as C
    // strings.
    std::string name(reinterpret_cast<const char*>(info.pbDiskVersionFirst), 16);
    name.append(reinterpret_cast<const char*>(info.pbDiskVersionSecond), 16);
    EXPECT_EQ(name, std::string("abcdefghijklmnopqrstuvwx") + std::string(8, '\0'));
    // The COS version was not asked for.
    EXPECT_EQ(info.pbCOSVersion[0], 0xEE);
}

TEST_F(FPDiskDevTest, OneReadPerSector) {
    _COSAPI_DevInfo info{};
    ASSERT_EQ(dev.getDeviceInfo(device(), &ctx, 0x18, &info), cosret::OK);
    ASSERT_EQ(reads().size(), 2u);
    EXPECT_EQ(ToHex(reads()[0].cdb), ToHex(kSerialCdb));
    EXPECT_EQ(ToHex(reads()[1].cdb), ToHex(kVersionCdb));
    EXPECT_STREQ(reinterpret_cast<const char*>(info.pbSerialNumber), "1234");
    EXPECT_EQ(ToHex(Bytes(info.pbCOSVersion, info.pbCOSVersion + 4)), "01020304");

    link->clear();
    // COS version and disk name lie in the same sector, so one read serves both bits.
    ASSERT_EQ(dev.getDeviceInfo(device(), &ctx, 0x80010, &info), cosret::OK);
    EXPECT_EQ(reads().size(), 1u);
    // An empty mask succeeds and an unsupported bit fails, both without traffic: the one call in
    // the log is the read above.
    EXPECT_EQ(dev.getDeviceInfo(device(), &ctx, 0, &info), cosret::OK);
    EXPECT_EQ(dev.getDeviceInfo(device(), &ctx, 0x2, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(link->calls().size(), 1u);
}

// The field has 32 bytes including the final zero, so 31 characters fit and 32 do not. After the
// refusal it holds zeros instead of the 0xEE fill, so no part of the oversized serial is left in
// it.
TEST_F(FPDiskDevTest, SerialNumberLengths) {
    struct Case {
        unsigned char length;
        COSAPI_RET result;
    };
    for (const Case& c : {Case{31, cosret::OK}, Case{32, cosret::BUFFER_TOO_SMALL}}) {
        SCOPED_TRACE(int{c.length});
        Bytes front(1 + c.length, 'S');
        front[0] = c.length;
        disk->sectors[kSerialCdb] = leadingSector(front);
        _COSAPI_DevInfo info;
        std::memset(&info, 0xEE, sizeof(info));
        EXPECT_EQ(dev.getDeviceInfo(device(), &ctx, 0x8, &info), c.result);
        const Bytes expected = c.result == cosret::OK ? Bytes(31, 'S') : Bytes{};
        Bytes field(info.pbSerialNumber, info.pbSerialNumber + 32);
        Bytes want = expected;
        want.resize(32, 0x00);
        EXPECT_EQ(ToHex(field), ToHex(want));
    }
}

TEST_F(FPDiskDevTest, VersionTextAndDiskTextBounds) {
    Bytes answer;
    // `answer` is captured by reference, so assigning to it changes what the disk says next.
    disk->onCommand = [&](const emu::DiskCommand& command) {
        return disktest::answerOk(command, answer);
    };
    _COSAPI_DevInfo info{};
    answer = Bytes(127, 'v');
    ASSERT_EQ(dev.getDeviceInfo(device(), &ctx, 0x8000, &info), cosret::OK);
    EXPECT_EQ(std::string(info.szFirmwareVersion), std::string(127, 'v'));
    // One character more than the accepted 127. The code differs from the one for an overlong disk
    // text below, which is BUFFER_TOO_SMALL.
    answer = Bytes(128, 'w');
    EXPECT_EQ(dev.getDeviceInfo(device(), &ctx, 0x8000, &info), cosret::RECEIVE_DATA_INVALID);
    // A zero byte inside the answer ends the text, so the 43 behind it does not show.
    answer = hex("41420043");
    ASSERT_EQ(dev.getDeviceInfo(device(), &ctx, 0x8000, &info), cosret::OK);
    EXPECT_STREQ(info.szFirmwareVersion, "AB");

    // The disk text may have 32 bytes although the field holds 64; the unused half must be zeroed.
    std::memset(info.pbDiskText, 0xEE, sizeof(info.pbDiskText));
    answer = Bytes(32, 't');
    ASSERT_EQ(dev.getDeviceInfo(device(), &ctx, 0x10000, &info), cosret::OK);
    Bytes want(32, 't');
    want.resize(64, 0x00);
    EXPECT_EQ(ToHex(Bytes(info.pbDiskText, info.pbDiskText + 64)), ToHex(want));
    answer = Bytes(33, 't');
    EXPECT_EQ(dev.getDeviceInfo(device(), &ctx, 0x10000, &info), cosret::BUFFER_TOO_SMALL);
    // The two refused answers count as well, since their length is known only once the command has
    // run. Index 3 is therefore the first disk text request.
    ASSERT_EQ(commands().size(), 5u);
    EXPECT_EQ(commands()[0].command, 0x7F);
    EXPECT_EQ(commands()[3].command, 0x7E);
    EXPECT_TRUE(commands()[3].data.empty());
}

// 0x10018 asks for serial number, COS version and disk text. The first two come from the prepared
// sectors and are stored before the 40-byte text breaks the limit of 32. A caller has to go by the
// result code, as a failed call can leave the structure partly filled.
TEST_F(FPDiskDevTest, AFailingStepKeepsWhatEarlierStepsFilled) {
    disk->onCommand = [](const emu::DiskCommand& command) {
        return disktest::answerOk(command, Bytes(40, 'x'));
    };
    _COSAPI_DevInfo info{};
    EXPECT_EQ(dev.getDeviceInfo(device(), &ctx, 0x10018, &info), cosret::BUFFER_TOO_SMALL);
    EXPECT_STREQ(reinterpret_cast<const char*>(info.pbSerialNumber), "1234");
    EXPECT_EQ(info.pbCOSVersion[3], 0x04);
}

// The challenge starts at byte 32, which leaves 480 bytes of the sector. A request for 481 is
// turned down only after the sector has been fetched, which is why three reads are counted.
TEST_F(FPDiskDevTest, ChallengeFromByte32) {
    const Bytes sector = devicetest::pattern(512, 3);
    Bytes challenge(481);
    unsigned long length = 32;
    ASSERT_EQ(dev.getChallenge(device(), &ctx, challenge.data(), &length), cosret::OK);
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(ToHex(Bytes(challenge.begin(), challenge.begin() + 32)),
              ToHex(Bytes(sector.begin() + 32, sector.begin() + 64)));
    length = 480;
    EXPECT_EQ(dev.getChallenge(device(), &ctx, challenge.data(), &length), cosret::OK);
    length = 481;
    EXPECT_EQ(dev.getChallenge(device(), &ctx, challenge.data(), &length),
              cosret::RECEIVE_DATA_INVALID);
    ASSERT_EQ(reads().size(), 3u);
    EXPECT_EQ(ToHex(reads()[0].cdb), ToHex(kChallengeCdb));
}

// The block is a 32-byte nonce followed by the nonce XOR the challenge, enciphered with the key of
// the given index. Deciphering the second half and applying XOR with the first gives the challenge
// back. Index 2, a capacity of 63 and a challenge of 31 bytes each miss their limit by one.
TEST(DiskAuthData, BlockCarriesTheNonceAndTheEncipheredMix) {
    using Dev = DevAPI_FPDiskBase;
    const Bytes challenge = devicetest::pattern(32, 40);
    Bytes block(64);
    unsigned long length = 64;
    EXPECT_EQ(Dev::generateAuthData(2, challenge.data(), 32, block.data(), &length),
              cosret::ARGUMENTBAD);
    length = 63;
    EXPECT_EQ(Dev::generateAuthData(0, challenge.data(), 32, block.data(), &length),
              cosret::BUFFER_TOO_SMALL);
    length = 64;
    EXPECT_EQ(Dev::generateAuthData(0, challenge.data(), 31, block.data(), &length),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(Dev::generateAuthData(0, nullptr, 32, block.data(), &length), cosret::ARGUMENTBAD);
    EXPECT_EQ(Dev::generateAuthData(0, challenge.data(), 32, block.data(), nullptr),
              cosret::ARGUMENTBAD);

    Bytes nonces[2];
    for (unsigned long index : {0ul, 1ul}) {
        // More room than needed: the call must bring it down to the 64 bytes written.
        length = 100;
        ASSERT_EQ(Dev::generateAuthData(index, challenge.data(), 32, block.data(), &length),
                  cosret::OK);
        EXPECT_EQ(length, 64u);
        const Bytes nonce(block.begin(), block.begin() + 32);
        const Bytes mixed = disktest::aes(disk_family::kDiskAuthKeys[index],
                                          Bytes(block.begin() + 32, block.end()), false);
        ASSERT_EQ(mixed.size(), 32u);
        for (size_t i = 0; i < 32; ++i) {
            EXPECT_EQ(mixed[i] ^ nonce[i], challenge[i]);
        }
        nonces[index] = nonce;
    }
    // Fresh nonces each time, also within the same second.
    EXPECT_NE(nonces[0], nonces[1]);
}

TEST_F(FPDiskDevTest, ExternalAuthWritesTheBlockUnderTheKeyIndex) {
    // 0x101 is accepted and works with key 1, so the low byte selects the key; a plain 2 is
    // refused below.
    ASSERT_EQ(dev.externalAuth(device(), &ctx, 0x101ul), cosret::OK);
    ASSERT_EQ(disk->written.size(), 1u);
    // Refers into `disk->written`, so it must not be used after a further write, which may move
    // the elements.
    const Phase& sent = disk->written[0];
    EXPECT_EQ(ToHex(sent.cdb), "3b070101000000000000000000000000");
    ASSERT_EQ(sent.data.size(), 512u);
    EXPECT_EQ(ToHex(Bytes(sent.data.begin() + 64, sent.data.end())), ToHex(Bytes(448, 0x00)));
    const Bytes challenge(disk->sectors[kChallengeCdb].begin() + 32,
                          disk->sectors[kChallengeCdb].begin() + 64);
    // The disk's copy has already been freed of the channel encryption; this undoes the inner
    // layer, under the authentication key.
    const Bytes mixed =
        disktest::aes(kKey1, Bytes(sent.data.begin() + 32, sent.data.begin() + 64), false);
    for (size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(mixed[i] ^ sent.data[i], challenge[i]);
    }
    // Under the channel key on the wire.
    ASSERT_EQ(writes().size(), 1u);
    EXPECT_EQ(ToHex(writes()[0].data),
              ToHex(disktest::aes(disktest::kTRKey.data(), sent.data, true)));
    EXPECT_EQ(dev.externalAuth(device(), &ctx, 2ul), cosret::ARGUMENTBAD);
    EXPECT_EQ(disk->written.size(), 1u);
}

// The VRKO class takes no flag and enciphers its channel sector just as the base class does with
// `true`.
TEST_F(FPDiskDevTest, TheChannelSectorTravelsUnderTheChannelKey) {
    ASSERT_EQ(dev.connectThirdParty(device(), &ctx), cosret::OK);
    DevAPI_FPDiskVRKO vrko(&transport);
    ASSERT_EQ(vrko.connectThirdParty(device(), &ctx), cosret::OK);
    ASSERT_EQ(writes().size(), 2u);
    for (const Phase& phase : writes()) {
        EXPECT_EQ(ToHex(phase.cdb), ToHex(kChannelCdb));
        EXPECT_EQ(ToHex(phase.data),
                  ToHex(disktest::aes(disktest::kTRKey.data(), channelSector(true), true)));
    }
}

TEST_F(PlainFPDiskDevTest, WithoutTheFlagTheChannelSectorIsPlain) {
    DevAPI_FPDiskBase plain(&transport, false);
    ASSERT_EQ(plain.connectThirdParty(device(), &ctx), cosret::OK);
    ASSERT_EQ(plain.disconnectThirdParty(device(), &ctx), cosret::OK);
    ASSERT_EQ(writes().size(), 2u);
    EXPECT_EQ(ToHex(writes()[0].data), ToHex(channelSector(true)));
    EXPECT_EQ(ToHex(writes()[1].data), ToHex(channelSector(false)));
}

TEST_F(FPDiskDevTest, ConnectionOpensAndClosesTheChannel) {
    ASSERT_EQ(dev.initdevice(device(), &ctx, nullptr, 0), cosret::OK);
    ASSERT_EQ(disk->written.size(), 1u);
    EXPECT_EQ(ToHex(disk->written[0].data), ToHex(channelSector(true)));
    // uninitdevice closes the handle it is given, so it gets one of its own and the fixture's
    // handle stays valid.
    EXPECT_EQ(dev.uninitdevice(closableDevice(), &ctx), cosret::OK);
    ASSERT_EQ(disk->written.size(), 2u);
    EXPECT_EQ(ToHex(disk->written[1].data), ToHex(channelSector(false)));
    // Closed: a second end of the connection sends nothing.
    EXPECT_EQ(dev.uninitdevice(closableDevice(), &ctx), cosret::OK);
    EXPECT_EQ(disk->written.size(), 2u);
}

TEST_F(FPDiskDevTest, AFailedChannelCloseStillClosesTheDevice) {
    DevAPI_FPDiskVRKO vrko(&transport);
    ASSERT_EQ(vrko.initdevice(device(), &ctx, nullptr, 0), cosret::OK);
    // The failure hits the closing write. Both calls below still return OK and the second sends
    // nothing, so the object counts the channel as closed even though the closing sector did not
    // arrive. The single write recorded is the opening one.
    link->failNextCall(devio::COMMUNICATE_FAIL);
    EXPECT_EQ(vrko.uninitdevice(closableDevice(), &ctx), cosret::OK);
    EXPECT_EQ(vrko.uninitdevice(closableDevice(), &ctx), cosret::OK);
    EXPECT_EQ(disk->written.size(), 1u);
}

TEST_F(FPDiskDevTest, AFailedChannelOpenLeavesTheConnectionClosed) {
    // The opening write fails, so the object does not count itself as connected, and ending the
    // connection has no closing sector to send.
    link->failNextCall(devio::COMMUNICATE_FAIL);
    EXPECT_NE(dev.initdevice(device(), &ctx, nullptr, 0), cosret::OK);
    EXPECT_EQ(dev.uninitdevice(closableDevice(), &ctx), cosret::OK);
    EXPECT_TRUE(disk->written.empty());
}

// Here initdevice authenticates instead of writing a channel sector: it reads the challenge and
// writes one block made with key 1, whose index appears in byte 3 of the CDB. It does so with a
// null context.
TEST(SafeDiskConnection, AuthenticatesWithKeyOne) {
    auto disk = std::make_shared<disktest::ScriptedDisk>();
    disk->sectors[kChallengeCdb] = devicetest::pattern(512, 9);
    emu::DiskFirmware firmware(disk, disktest::kTRKey);
    emu::MessageDevice link(firmware);
    BaseAPIEx_SafeDisk transport;
    DevAPI_SafeDisk safe(&transport);
    ASSERT_EQ(safe.initdevice(link.device(), nullptr, nullptr, 0), cosret::OK);
    ASSERT_EQ(disk->written.size(), 1u);
    EXPECT_EQ(disk->written[0].cdb[3], 0x01);
    const Bytes mixed = disktest::aes(
        kKey1, Bytes(disk->written[0].data.begin() + 32, disk->written[0].data.begin() + 64),
        false);
    for (size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(mixed[i] ^ disk->written[0].data[i], disk->sectors[kChallengeCdb][32 + i]);
    }
    // callsIn does not filter out tunnelled reads as barePhases does, so a count of one means that
    // the challenge sector was all the host fetched.
    const std::vector<emu::HostCall> reads = disktest::callsIn(link, devdir::BULK_READ);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].capacity, 512u);
}

}  // namespace
