/*
 * Checks the bytes that the disk API classes send for loader switching, activation, ISO sectors,
 * serial numbers, formatting and module firmware, and the result codes they give for bad input.
 * Requests take one of two paths: bare sectors, which land in `disk->written` or come from
 * `disk->sectors`, and framed commands, which go to `onCommand` and are listed by `commands()`.
 * The scripted disk keeps its history through a test, so a count depends on what was sent earlier
 * unless the test clears it. Many refusals are paired with a check that nothing more was sent.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "COSAPI/disk/DevAPI_FPDiskBase.h"
#include "COSAPI/disk/DevAPI_FPDiskVRKO.h"
#include "COSAPI/disk/DevAPI_SafeDisk.h"
#include "tests/unit/disk/DiskApiTestSupport.h"

namespace {

using disktest::Bytes;
using disktest::DiskApiTest;
using disktest::hex;
using disktest::Phase;
using disktest::ToHex;

const Bytes kLoaderCdb = hex("3B010000000000000000000000000000");
const Bytes kSerialWriteCdb = hex("3B040000000000000000000000000000");
const Bytes kActivateCdb = hex("3B060000000000000000000000000000");

// Only the loader switch and the activation sector travel under the key; the ISO area
// and the serial number are plain.
bool keyedCdb(const Bytes& cdb) {
    // The emulator deciphers a data phase when this returns true, so finding the plaintext in
    // `disk->written` shows that the host enciphered it. An ISO or serial sector sent under the
    // key would arrive garbled and fail its comparison.
    return cdb[0] == 0x3B && (cdb[1] == 0x01 || cdb[1] == 0x06);
}

class DiskCommandTest : public DiskApiTest {
  protected:
    // Replaces the default rule, which takes every CDB starting with 3B as keyed and would garble
    // the plain sectors.
    DiskCommandTest() : DiskApiTest(disktest::kTRKey) { disk->keyed = keyedCdb; }

    std::vector<Phase> reads() const { return disktest::barePhases(*link, devdir::BULK_READ); }

    // Declared ahead of the two API objects that take its address, so it is constructed before
    // them and destroyed after them.
    BaseAPIEx_VexoTR transport;
    DevAPI_FPDiskBase base{&transport, true};
    DevAPI_FPDiskVRKO vrko{&transport};
};

// Device and context are null as well, so BASEAPI_INVALID shows that the missing transport is
// reported ahead of them.
TEST(DiskCommandChecks, NoTransportSendsNothing) {
    DevAPI_FPDiskBase base(nullptr, true);
    DevAPI_FPDiskVRKO vrko(nullptr);
    DevAPI_SafeDisk safe(nullptr);
    const unsigned char data[4] = {};
    unsigned long length = 4;
    unsigned long replyLength = 0;
    for (DevAPI* dev : std::initializer_list<DevAPI*>{&base, &vrko, &safe}) {
        EXPECT_EQ(dev->clearCOS(nullptr, nullptr), cosret::BASEAPI_INVALID);
        EXPECT_EQ(dev->activate(nullptr, nullptr, data, 4ul), cosret::BASEAPI_INVALID);
        EXPECT_EQ(dev->writeISO(nullptr, nullptr, 0ul, data, 4ul), cosret::BASEAPI_INVALID);
        EXPECT_EQ(dev->readISO(nullptr, nullptr, 0ul, nullptr, &length), cosret::BASEAPI_INVALID);
    }
    EXPECT_EQ(base.shuffle(nullptr, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(vrko.writeSN(nullptr, nullptr, data, 4ul), cosret::BASEAPI_INVALID);
    EXPECT_EQ(safe.writeSN(nullptr, nullptr, data, 4ul), cosret::BASEAPI_INVALID);
    EXPECT_EQ(vrko.fpModuleToLoader(nullptr, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(vrko.updateFPModuleCOS(nullptr, nullptr, data, 4, nullptr, nullptr),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(safe.sendCommandEx(nullptr, nullptr, 3u, data, 4ul, nullptr, &replyLength),
              cosret::BASEAPI_INVALID);
    // What a class does not offer.
    EXPECT_EQ(base.writeSN(nullptr, nullptr, data, 4ul), cosret::NOT_SUPPORTED);
    // These objects have no transport either, yet the answer is NOT_SUPPORTED, so lack of support
    // takes precedence over the transport check.
    EXPECT_EQ(base.toLoader(nullptr, nullptr, 0ul, 0ul, 1), cosret::NOT_SUPPORTED);
    EXPECT_EQ(vrko.shuffle(nullptr, nullptr), cosret::NOT_SUPPORTED);
    EXPECT_EQ(safe.shuffle(nullptr, nullptr), cosret::NOT_SUPPORTED);
}

// The extra arguments of formatDevice leave no trace: 7 and 3 on one class, zeros on the other and
// a plain shuffle all give command 0x55 without data.
TEST_F(DiskCommandTest, ShuffleAndFormatSendTheSameCommand) {
    disk->onCommand = [](const emu::DiskCommand& command) { return disktest::answerOk(command); };
    ASSERT_EQ(base.formatDevice(device(), &ctx, 7, nullptr, 3), cosret::OK);
    ASSERT_EQ(base.shuffle(device(), &ctx), cosret::OK);
    ASSERT_EQ(vrko.formatDevice(device(), &ctx, 0, nullptr, 0), cosret::OK);
    ASSERT_EQ(commands().size(), 3u);
    for (const emu::DiskCommand& command : commands()) {
        EXPECT_EQ(command.command, 0x55);
        EXPECT_TRUE(command.data.empty());
    }
    disk->onCommand = [](const emu::DiskCommand& command) {
        return emu::DiskAnswer{static_cast<uint8_t>(command.command | 0x80), 0x01, {}};
    };
    EXPECT_NE(base.shuffle(device(), &ctx), cosret::OK);
}

TEST_F(DiskCommandTest, LoaderSwitchAndActivationUnderTheChannel) {
    DevAPI& api = base;
    ASSERT_EQ(api.clearCOS(device(), &ctx), cosret::OK);
    // 511 bytes are accepted and padded with one zero to a full sector; 512 bytes are refused
    // below.
    const Bytes activation = devicetest::pattern(511, 5);
    ASSERT_EQ(api.activate(device(), &ctx, activation.data(), 511ul), cosret::OK);
    ASSERT_EQ(disk->written.size(), 2u);
    EXPECT_EQ(ToHex(disk->written[0].cdb), ToHex(kLoaderCdb));
    EXPECT_EQ(ToHex(disk->written[0].data),
              ToHex(disktest::sectorWith(0, Bytes{'B', 'O', 'O', 'T', 'R', 'O', 'M'})));
    EXPECT_EQ(ToHex(disk->written[1].cdb), ToHex(kActivateCdb));
    EXPECT_EQ(ToHex(disk->written[1].data), ToHex(disktest::sectorWith(0, activation)));
    EXPECT_TRUE(commands().empty());

    EXPECT_EQ(api.activate(device(), &ctx, activation.data(), 512ul), cosret::ARGUMENTBAD);
    EXPECT_EQ(api.activate(device(), &ctx, nullptr, 1ul), cosret::ARGUMENTBAD);
    EXPECT_EQ(disk->written.size(), 2u);
}

// A write needs an offset on a sector boundary. 1024 / 512 gives sector 2 and 600 bytes round up
// to 2 sectors, which is why bytes 3 and 7 of the CDB both hold 2. The 424 bytes after the data go
// out as zeros.
TEST_F(DiskCommandTest, IsoWriteSectorArithmetic) {
    DevAPI& api = vrko;
    const Bytes data = devicetest::pattern(600, 2);
    ASSERT_EQ(api.writeISO(device(), &ctx, 1024ul, data.data(), 600ul), cosret::OK);
    ASSERT_EQ(disk->written.size(), 1u);
    EXPECT_EQ(ToHex(disk->written[0].cdb), "3b050002000000020000000000000000");
    Bytes expected = data;
    expected.resize(1024, 0x00);
    EXPECT_EQ(ToHex(disk->written[0].data), ToHex(expected));

    struct Case {
        unsigned long offset;
        unsigned long length;
        COSAPI_RET result;
    };
    // Offset 100 is not a multiple of 512, and a zero length leaves nothing to send. The last
    // entry asks for 101889 bytes, one more than the 199 sectors accepted below.
    const Case refused[] = {
        {100, 600, cosret::ARGUMENTBAD},
        {0, 0, cosret::ARGUMENTBAD},
        // A sector number beyond 32 bits is refused, not wrapped to sector 0.
        {0x200000000ul * 512, 16, cosret::ARGUMENTBAD},
        {0, 199 * 512 + 1, cosret::BUFFER_TOO_SMALL},
    };
    // Holds 200 sectors, so even the oversized request stays within real memory.
    const Bytes big(200 * 512, 0x11);
    for (const Case& c : refused) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(api.writeISO(device(), &ctx, c.offset, big.data(), c.length), c.result);
    }
    EXPECT_EQ(api.writeISO(device(), &ctx, 0ul, nullptr, 16ul), cosret::ARGUMENTBAD);
    EXPECT_EQ(disk->written.size(), 1u);
    ASSERT_EQ(api.writeISO(device(), &ctx, 512ul, big.data(), 199ul * 512), cosret::OK);
    EXPECT_EQ(disk->written.size(), 2u);
}

// Unlike a write, a read takes an unaligned offset: 1000 / 512 gives sector 1 and the remainder of
// 488 is dropped, so the copy starts at the first byte of the sector. The host fetches a whole
// sector and hands over the 10 bytes asked for.
TEST_F(DiskCommandTest, IsoReadDropsTheRemainderAndCopiesTheLength) {
    const Bytes cdb = hex("3C020001000000010000000000000000");
    disk->sectors[cdb] = devicetest::pattern(512, 8);
    DevAPI& api = base;
    unsigned char buffer[16];
    // The fill marks untouched bytes: buffer[10] must still be 0xEE after a 10-byte read.
    std::memset(buffer, 0xEE, sizeof(buffer));
    unsigned long length = 10;
    ASSERT_EQ(api.readISO(device(), &ctx, 1000ul, buffer, &length), cosret::OK);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(ToHex(Bytes(buffer, buffer + 10)),
              ToHex(Bytes(disk->sectors[cdb].begin(), disk->sectors[cdb].begin() + 10)));
    EXPECT_EQ(buffer[10], 0xEE);
    ASSERT_EQ(reads().size(), 1u);
    EXPECT_EQ(ToHex(reads()[0].cdb), ToHex(cdb));
    const std::vector<emu::HostCall> calls = disktest::callsIn(*link, devdir::BULK_READ);
    EXPECT_EQ(calls.back().capacity, 512u);

    EXPECT_EQ(api.readISO(device(), &ctx, 1000ul, nullptr, &length), cosret::OK);
    // A reply shorter than asked for is refused, and nothing is copied past it.
    const Bytes before(buffer, buffer + sizeof(buffer));
    disk->sectors[cdb] = Bytes(8, 0x01);
    EXPECT_EQ(api.readISO(device(), &ctx, 1000ul, buffer, &length), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(ToHex(Bytes(buffer, buffer + sizeof(buffer))), ToHex(before));

    // Emptying the log lets the last check show that the refusals below come before any traffic.
    link->clear();
    length = 0;
    EXPECT_EQ(api.readISO(device(), &ctx, 0ul, buffer, &length), cosret::ARGUMENTBAD);
    EXPECT_EQ(api.readISO(device(), &ctx, 0ul, buffer, nullptr), cosret::ARGUMENTBAD);
    length = 200 * 512 + 1;
    EXPECT_EQ(api.readISO(device(), &ctx, 0ul, nullptr, &length), cosret::BUFFER_TOO_SMALL);
    length = 1;
    EXPECT_EQ(api.readISO(device(), &ctx, 0x200000000ul * 512, nullptr, &length),
              cosret::ARGUMENTBAD);
    EXPECT_TRUE(link->calls().empty());
}

// Byte 0 holds the low byte of the length, the serial starts at byte 1, and four fixed bytes end
// the sector. The cut at 507 keeps a long serial from running into those four.
Bytes serialSector(const Bytes& serial) {
    Bytes sector(512, 0x00);
    sector[0] = static_cast<unsigned char>(serial.size() & 0xFF);
    std::copy(serial.begin(), serial.begin() + std::min<size_t>(serial.size(), 507),
              sector.begin() + 1);
    sector[508] = 0xF6;
    sector[509] = 0x28;
    sector[510] = 0x55;
    sector[511] = 0xAA;
    return sector;
}

// The sizes reach three cases: 16 fits whole, 300 fits but its length no longer fits in one byte,
// and 600 is cut to 507 bytes. The API accepts all three.
TEST_F(DiskCommandTest, SerialNumberSector) {
    BaseAPIEx_SafeDisk safeTransport;
    DevAPI_SafeDisk safe(&safeTransport);
    for (DevAPI* api : std::initializer_list<DevAPI*>{&vrko, &safe}) {
        // Both objects write to the same disk, so emptying the list makes index 1 and the count of
        // 3 refer to the current object.
        disk->written.clear();
        for (size_t n : {size_t{16}, size_t{300}, size_t{600}}) {
            SCOPED_TRACE(n);
            const Bytes serial = devicetest::pattern(n, 4);
            ASSERT_EQ(api->writeSN(device(), &ctx, serial.data(), static_cast<unsigned long>(n)),
                      cosret::OK);
            ASSERT_FALSE(disk->written.empty());
            EXPECT_EQ(ToHex(disk->written.back().cdb), ToHex(kSerialWriteCdb));
            EXPECT_EQ(ToHex(disk->written.back().data), ToHex(serialSector(serial)));
        }
        // 300 is 0x12C, so the length byte is 0x2C.
        EXPECT_EQ(disk->written[1].data[0], 0x2C);
        EXPECT_EQ(api->writeSN(device(), &ctx, nullptr, 4ul), cosret::ARGUMENTBAD);
        EXPECT_EQ(disk->written.size(), 3u);
    }
}

TEST_F(DiskCommandTest, ModuleToLoaderForms) {
    disk->onCommand = [](const emu::DiskCommand& command) { return disktest::answerOk(command); };
    DevAPI& api = vrko;
    // A last argument of 3 is refused before anything is sent, while 1 yields a single framed
    // command with 128 fixed bytes.
    EXPECT_EQ(api.toLoader(device(), &ctx, 0ul, 0ul, 3), cosret::ARGUMENTBAD);
    EXPECT_TRUE(link->calls().empty());
    ASSERT_EQ(api.toLoader(device(), &ctx, 0ul, 0ul, 1), cosret::OK);
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0].command, 0x7A);
    EXPECT_EQ(ToHex(commands()[0].data), ToHex(Bytes(disk_family::kModuleToLoaderData,
                                                     disk_family::kModuleToLoaderData + 128)));
}

// A firmware record: the framed header with the body's length in bytes 6 and 7.
Bytes firmwareRecord(unsigned char command, size_t body) {
    // The length is stored high byte first: a 40-byte body gives 00 28 and a record of 48 bytes.
    Bytes out = {0x55,
                 0xAA,
                 0x00,
                 command,
                 0x00,
                 0x00,
                 static_cast<unsigned char>(body >> 8),
                 static_cast<unsigned char>(body & 0xFF)};
    const Bytes data = devicetest::pattern(body, command);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

void recordProgress(void* user, unsigned long value) {
    // `user` must be the vector that update() passes along; the cast cannot check it.
    static_cast<std::vector<unsigned long>*>(user)->push_back(value);
}

class ModuleUpdateTest : public DiskCommandTest {
  protected:
    // Two records back to back: 8 + 24 = 32 bytes, then 8 + 40 = 48, so 80 in total. The lengths
    // and percentages in the tests rest on these sizes.
    ModuleUpdateTest() {
        image = firmwareRecord(0x31, 24);
        const Bytes second = firmwareRecord(0x32, 40);
        image.insert(image.end(), second.begin(), second.end());
        disk->onCommand = [this](const emu::DiskCommand& command) {
            return emu::DiskAnswer{static_cast<uint8_t>(command.command | 0x80),
                                   command.command == failing ? uint8_t{0x01} : uint8_t{0x00},
                                   {}};
        };
    }
    // `length` is separate from the image size so that a test can present a truncated image. It
    // must not exceed the 80 bytes held.
    COSAPI_RET update(unsigned long length) {
        DevAPI& api = vrko;
        return api.updateCOS(device(), &ctx, image.data(), length, &recordProgress,
                             static_cast<void*>(&progress), 1);
    }

    Bytes image;
    std::vector<unsigned long> progress;
    // Command whose record the disk answers with status 1. Zero matches neither 0x31 nor 0x32, so
    // by default both records succeed.
    unsigned char failing = 0;
};

TEST_F(ModuleUpdateTest, RecordsInOrderWithProgress) {
    ASSERT_EQ(update(80), cosret::OK);
    ASSERT_EQ(commands().size(), 2u);
    EXPECT_EQ(commands()[0].command, 0x31);
    EXPECT_EQ(commands()[0].data.size(), 24u);
    EXPECT_EQ(commands()[1].command, 0x32);
    EXPECT_EQ(ToHex(commands()[1].data), ToHex(devicetest::pattern(40, 0x32)));
    // The middle value is the share done after the first record: 32 of 80 bytes is 40 percent.
    EXPECT_EQ(progress, (std::vector<unsigned long>{0, 40, 100}));
}

TEST_F(ModuleUpdateTest, AFailingRecordEndsTheUpdateWithout100) {
    failing = 0x32;
    EXPECT_NE(update(80), cosret::OK);
    EXPECT_EQ(commands().size(), 2u);
    EXPECT_EQ(progress, (std::vector<unsigned long>{0, 40}));
}

TEST_F(ModuleUpdateTest, ARecordPastTheImageIsNotRead) {
    // The second record claims 40 body bytes but the image ends 10 bytes into them; a
    // header cut short is refused the same way.
    for (unsigned long length : {50ul, 36ul}) {
        SCOPED_TRACE(length);
        progress.clear();
        disk->written.clear();
        // The command list is not cleared between rounds, hence the relative count. It grows by
        // one each time because the first record has already been sent when the second is found
        // bad: the image is not checked as a whole beforehand.
        const size_t before = commands().size();
        EXPECT_EQ(update(length), cosret::IN_DATA_INVALID);
        EXPECT_EQ(commands().size(), before + 1);
        EXPECT_EQ(progress.size(), 2u);
    }
    DevAPI& api = vrko;
    EXPECT_EQ(api.updateCOS(device(), &ctx, image.data(), 80ul, &recordProgress,
                            static_cast<void*>(&progress), 2),
              cosret::ARGUMENTBAD);
    // A length of zero gives the same code as a missing transport, although `vrko` has one here.
    EXPECT_EQ(vrko.updateFPModuleCOS(device(), &ctx, image.data(), 0, nullptr, nullptr),
              cosret::BASEAPI_INVALID);
}

// With 3 as the third argument the bytes pass through unchanged; with 1 the call is refused before
// the disk sees it. A null reply buffer asks for the length and gets 5, but this is no dry run:
// `seen` shows that the disk received the command.
TEST(SafeDiskPassThrough, RawCommandBytesAndTheOutputRule) {
    auto disk = std::make_shared<disktest::ScriptedDisk>();
    std::vector<emu::DiskCommand> seen;
    disk->onCommand = [&](const emu::DiskCommand& command) {
        seen.push_back(command);
        return disktest::answerOk(command, hex("0102039000"));
    };
    emu::DiskFirmware firmware(disk, std::nullopt);
    emu::MessageDevice link(firmware);
    BaseAPIEx_SafeDisk transport;
    DevAPI_SafeDisk safe(&transport);
    const Bytes apdu = hex("00A4040002AABB");
    unsigned long length = 0;
    EXPECT_EQ(safe.sendCommandEx(link.device(), nullptr, 1u, apdu.data(), 7ul, nullptr, &length),
              cosret::NOT_SUPPORTED);
    EXPECT_TRUE(seen.empty());
    ASSERT_EQ(safe.sendCommandEx(link.device(), nullptr, 3u, apdu.data(), 7ul, nullptr, &length),
              cosret::OK);
    EXPECT_EQ(length, 5u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(ToHex(seen[0].data), ToHex(apdu));
    unsigned char reply[5];
    // One byte short of the answer. `length` is capacity on entry and size on return, so it is set
    // again before the next call.
    length = 4;
    EXPECT_EQ(safe.sendCommandEx(link.device(), nullptr, 3u, apdu.data(), 7ul, reply, &length),
              cosret::BUFFER_TOO_SMALL);
    length = 5;
    ASSERT_EQ(safe.sendCommandEx(link.device(), nullptr, 3u, apdu.data(), 7ul, reply, &length),
              cosret::OK);
    EXPECT_EQ(ToHex(Bytes(reply, reply + 5)), "0102039000");
}

}  // namespace
