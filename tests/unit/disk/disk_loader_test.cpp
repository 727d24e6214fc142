/*
 * Tests the boot loader calls of the fingerprint disk: identity check, serial number, flash erase
 * and write, firmware update and leaving the loader. Calls go through a plain transport to an
 * emulated disk, and the link between them records each host call, which sent() turns back into
 * command, parameters and data. Tests compare those with the expected bytes and, for writes, also
 * look at the emulated flash. LoaderDisk can replace the answer to a read, which is how malformed
 * replies are produced. The update and download sequences depend on order: arguments are checked
 * first, flash is written next, and the switch to the user firmware comes last.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "COSAPI/disk/DevAPI_FPDiskLoader.h"
#include "COSAPI/disk/DevAPI_FPDiskTestCOS.h"
#include "tests/unit/disk/DiskApiTestSupport.h"

namespace {

using disktest::Bytes;
using disktest::hex;
using disktest::ToHex;

// The emulated disk's boot loader, whose answers to a command byte can be replaced.
class LoaderDisk : public emu::DiskState {
  public:
    explicit LoaderDisk(emu::DiskSetup setup) : DiskState(std::move(setup)) {}

    std::optional<Bytes> read(const Bytes& cdb) override {
        // Byte 1 of the CDB is the command. A replacement that is empty still counts as an answer,
        // one of no bytes; commands without a replacement go to the emulator as usual. Only reads
        // pass through here, so writes and erases cannot be replaced this way.
        const auto replaced = answers.find(cdb[1]);
        return replaced != answers.end() ? replaced->second : DiskState::read(cdb);
    }

    // Entries stay in force until they are overwritten, so within a test a replaced answer also
    // applies to later calls.
    std::map<uint8_t, Bytes> answers;
};

// One loader command as the disk received it.
struct Sent {
    uint8_t command = 0;
    Bytes params;  // the 14 parameter bytes of the CDB
    Bytes data;
    // True when the data phase runs from the disk to the host.
    bool read = false;
};

emu::DiskSetup withSerial() {
    emu::DiskSetup setup;
    setup.serial = {'S', 'N', '0', '1'};
    return setup;
}

// Parameter bytes: a little-endian `length` (two bytes) and `address` (four).
Bytes at(unsigned long length, unsigned long address) {
    // For a length of 0x8000 at 0x10000 this gives 00 80 00 00 01 00 and eight zero bytes. The
    // length has just 16 bits here, so 0x10000 would come out as 0; the blocks in these tests stay
    // at 0x8000 or below.
    Bytes params(14, 0x00);
    for (size_t i = 0; i < 2; ++i) {
        params[i] = static_cast<uint8_t>(length >> (8 * i));
    }
    for (size_t i = 0; i < 4; ++i) {
        params[2 + i] = static_cast<uint8_t>(address >> (8 * i));
    }
    return params;
}

Bytes eraseAt(unsigned long address) {
    // An erase names only an address, so its two length bytes are zero.
    return at(0, address);
}

Bytes paramsOf(const char* text) {
    // The text lists just the leading bytes; the rest of the 14 is filled with zeros, so
    // unexpected values further back still fail a comparison.
    Bytes params = hex(text);
    params.resize(14, 0x00);
    return params;
}

class FPDiskLoaderTest : public ::testing::Test {
  protected:
    // The disk is shared with the firmware, so a test can change its answers or inspect its flash
    // while the link is in use. No channel key is given, as the loader commands travel plain.
    FPDiskLoaderTest()
        : disk(std::make_shared<LoaderDisk>(withSerial())), firmware(disk, std::nullopt) {}
    void SetUp() override {
        // Built here and not in the constructor so that a device that failed to open can stop the
        // test with an assertion.
        link = std::make_unique<emu::MessageDevice>(firmware);
        ASSERT_NE(link->device(), nullptr);
    }

    void* device() const { return link->device(); }
    std::vector<Sent> sent() const {
        std::vector<Sent> found;
        // Built anew from the recorded calls each time, so link->clear() is what starts a fresh
        // count. The frame is checked along the way: each call must carry a 16-byte CDB that
        // begins with 0xFC, leaving 14 bytes after the command.
        for (const emu::HostCall& call : link->calls()) {
            const disktest::Phase phase = disktest::phaseOf(call);
            EXPECT_EQ(phase.cdb.size(), 16u);
            EXPECT_EQ(phase.cdb[0], 0xFC);
            found.push_back(Sent{phase.cdb[1], Bytes(phase.cdb.begin() + 2, phase.cdb.end()),
                                 phase.data, call.control.direction == devdir::BULK_READ});
        }
        return found;
    }
    Bytes flash(unsigned long address, unsigned long length) const {
        // The range has to lie inside the emulated flash, as the iterators are not checked.
        const auto from = disk->flash().begin() + static_cast<ptrdiff_t>(address);
        return Bytes(from, from + static_cast<ptrdiff_t>(length));
    }

    std::shared_ptr<LoaderDisk> disk;
    emu::DiskFirmware firmware;
    std::unique_ptr<emu::MessageDevice> link;
    BaseAPIEx_SimpleDisk transport;
    DevAPI_FPDiskLoader loader{&transport};
    _cosDeviceContext ctx{};
};

// Device, context and in one case the output are null too, yet the missing transport is what gets
// reported, so it is checked first. The firmware files are valid so that they cannot be the cause.
TEST(FPDiskLoaderChecks, NoTransportSendsNothing) {
    DevAPI_FPDiskLoader loader(nullptr);
    const unsigned char image[4] = {};
    const FPDiskFirmwareFile files[3] = {{image, 4, 0}, {image, 4, 0}, {image, 4, 0}};
    _COSAPI_DevInfo info{};
    EXPECT_EQ(loader.initdevice(nullptr, nullptr, nullptr, 0), cosret::BASEAPI_INVALID);
    EXPECT_EQ(loader.handshake(nullptr, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(loader.getDeviceInfo(nullptr, nullptr, 0x8, &info), cosret::BASEAPI_INVALID);
    EXPECT_EQ(loader.getDeviceInfo(nullptr, nullptr, 0x8, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(loader.clearCOS(nullptr, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(loader.downloadCOS(nullptr, nullptr, files), cosret::BASEAPI_INVALID);
    EXPECT_EQ(loader.updateCOS(nullptr, nullptr, files[0], files[1], nullptr, nullptr, 2),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(loader.downloadCOSFile(nullptr, nullptr, image, 4, 0), cosret::BASEAPI_INVALID);
    EXPECT_EQ(loader.switchToUserCOS(nullptr, nullptr), cosret::BASEAPI_INVALID);
    EXPECT_EQ(loader.eraseFlashData(nullptr, nullptr, 0), cosret::BASEAPI_INVALID);
    DevAPI_FPDiskTestCOS testFirmware(nullptr);
    EXPECT_EQ(testFirmware.initdevice(nullptr, nullptr, nullptr, 0), cosret::BASEAPI_INVALID);
    // The supported mask is fixed and needs no transport. Starting from 7, the loader must replace
    // the value with 0x8 and the test firmware must then replace that with 0, not add bits to it.
    unsigned int mask = 7;
    EXPECT_EQ(loader.getSupportedDevInfo(&mask), cosret::OK);
    EXPECT_EQ(mask, 0x8u);
    EXPECT_EQ(testFirmware.getSupportedDevInfo(&mask), cosret::OK);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(testFirmware.getDeviceInfo(nullptr, nullptr, 0, &info), cosret::NOT_SUPPORTED);
}

TEST_F(FPDiskLoaderTest, TheLoaderMustNameItselfInFourBytes) {
    ASSERT_EQ(loader.initdevice(device(), &ctx, nullptr, 0), cosret::OK);
    const std::vector<Sent> first = sent();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].command, 0xC0);
    EXPECT_TRUE(first[0].read);
    EXPECT_EQ(ToHex(first[0].params), ToHex(paramsOf("04 00 57 51 5A 00")));
    // Taking the first three bytes of the real identity makes an answer that is right but too
    // short, so a comparison of only the bytes received would wrongly accept it. The others have
    // the wrong content or no bytes at all. Both initdevice and handshake must refuse each one.
    const std::string identity(reinterpret_cast<const char*>(disk_family::kLoaderIdentity), 4);
    const Bytes others[] = {Bytes(identity.begin(), identity.begin() + 3),
                            Bytes{'T', 'R', 'L', 'X'}, Bytes{'Z', 'R', 'L', 'D'}, Bytes{}};
    for (const Bytes& answer : others) {
        SCOPED_TRACE(ToHex(answer));
        disk->answers[0xC0] = answer;
        EXPECT_EQ(loader.initdevice(device(), &ctx, nullptr, 0), cosret::DEV_AUTH_FAIL);
        EXPECT_EQ(loader.handshake(device(), &ctx), cosret::DEV_AUTH_FAIL);
    }
}

TEST_F(FPDiskLoaderTest, TheSerialNumberIsItsLengthByteAndNoMoreThan31Bytes) {
    _COSAPI_DevInfo info{};
    ASSERT_EQ(loader.getDeviceInfo(device(), &ctx, 0x8, &info), cosret::OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(info.pbSerialNumber), "SN01");
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].command, 0xC4);
    // Asks for 0x20 = 32 bytes at address 0x00079000, low byte first: one length byte and at most
    // 31 characters.
    EXPECT_EQ(ToHex(sent()[0].params), ToHex(paramsOf("20 00 00 90 07 00")));

    // The longest serial number possible: a length byte of 31 and 31 characters, which with the
    // terminator fill 32 bytes.
    const Bytes full = [] {
        Bytes b(32, 'a');
        b[0] = 31;
        return b;
    }();
    struct Case {
        Bytes answer;
        COSAPI_RET expected;
        size_t copied;
    };
    // A length of 32 would leave no room for the terminator. FF is refused for its size before it
    // is compared with the two characters that arrived, hence BUFFER_TOO_SMALL. A length of 5
    // would fit, but only two characters came, so the reply itself is invalid, as is one without
    // even a length byte.
    const Case cases[] = {
        {full, cosret::OK, 31},
        {[&] {
             Bytes b = full;
             b[0] = 32;
             return b;
         }(),
         cosret::BUFFER_TOO_SMALL, 0},
        {hex("FF 41 42"), cosret::BUFFER_TOO_SMALL, 0},
        // More than the loader sent.
        {hex("05 41 42"), cosret::RECEIVE_DATA_INVALID, 0},
        {Bytes{}, cosret::RECEIVE_DATA_INVALID, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToHex(c.answer));
        disk->answers[0xC4] = c.answer;
        // Filling the struct with 0x77 shows that a failed call still empties the string: without
        // a terminator written to its first byte, the text read below would not be empty.
        std::memset(&info, 0x77, sizeof(info));
        ASSERT_EQ(loader.getDeviceInfo(device(), &ctx, 0x8, &info), c.expected);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.pbSerialNumber),
                              strnlen(reinterpret_cast<const char*>(info.pbSerialNumber), 32)),
                  std::string(c.copied, 'a'));
    }
}

// An empty mask succeeds without asking the disk. 0x18 contains the supported 0x8 and one more
// bit, and the whole call is refused; the serial number is not delivered as a partial result.
TEST_F(FPDiskLoaderTest, OnlyTheSerialNumberIsAskedFor) {
    _COSAPI_DevInfo info{};
    EXPECT_EQ(loader.getDeviceInfo(device(), &ctx, 0, &info), cosret::OK);
    EXPECT_EQ(loader.getDeviceInfo(device(), &ctx, 0x18, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(loader.getDeviceInfo(device(), &ctx, 0x8, nullptr), cosret::ARGUMENTBAD);
    EXPECT_TRUE(sent().empty());
}

TEST_F(FPDiskLoaderTest, FilesGoInBlocksOf32KiB) {
    struct Case {
        unsigned long length;
        std::vector<Bytes> params;
    };
    // 0x18000 is exactly three blocks and must not be followed by an empty write. 0x18010 adds a
    // fourth of 0x10 bytes at 0x10000 + 3 * 0x8000 = 0x28000, and a length of 0 writes nothing.
    const Case cases[] = {
        {0x18000, {at(0x8000, 0x10000), at(0x8000, 0x18000), at(0x8000, 0x20000)}},
        {0x18010,
         {at(0x8000, 0x10000), at(0x8000, 0x18000), at(0x8000, 0x20000), at(0x10, 0x28000)}},
        {0x10, {at(0x10, 0x10000)}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        link->clear();
        const Bytes image = devicetest::pattern(c.length, 3);
        ASSERT_EQ(loader.downloadCOSFile(device(), &ctx, image.data(), c.length, 0x10000),
                  cosret::OK);
        const std::vector<Sent> writes = sent();
        ASSERT_EQ(writes.size(), c.params.size());
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].command, 0xC5);
            EXPECT_FALSE(writes[i].read);
            EXPECT_EQ(ToHex(writes[i].params), ToHex(c.params[i]));
            // Rebuilds the length from its two parameter bytes, for example 0x00 + 256 * 0x80 =
            // 32768, and holds it against the data that was really sent.
            EXPECT_EQ(writes[i].data.size(), c.params[i][0] + 256u * c.params[i][1]);
        }
        EXPECT_EQ(ToHex(flash(0x10000, c.length)), ToHex(image));
    }
    link->clear();
    // A null image is accepted as long as its length is 0; the next test shows it refused with a
    // length of 32.
    EXPECT_EQ(loader.downloadCOSFile(device(), &ctx, nullptr, 0, 0x10000), cosret::OK);
    EXPECT_TRUE(sent().empty());
}

// 0xFFFFFFF0 plus 32 bytes ends at 0x100000010, past the four address bytes. Cut to 32 bits,
// 0x100000000 would become address 0 and hit the start of the flash. The literals need an unsigned
// long wider than 32 bits.
TEST_F(FPDiskLoaderTest, AddressesBeyond32BitsAreRefusedNotCut) {
    const unsigned char image[32] = {};
    EXPECT_EQ(loader.downloadCOSFile(device(), &ctx, image, 32, 0xFFFFFFF0ul), cosret::ARGUMENTBAD);
    EXPECT_EQ(loader.downloadCOSFile(device(), &ctx, image, 1, 0x100000000ul), cosret::ARGUMENTBAD);
    EXPECT_EQ(loader.eraseFlashData(device(), &ctx, 0x100000000ul), cosret::ARGUMENTBAD);
    EXPECT_EQ(loader.downloadCOSFile(device(), &ctx, nullptr, 32, 0), cosret::ARGUMENTBAD);
    // Only the third file is out of range, yet nothing is sent: all three are checked before the
    // first write, so a bad last file cannot leave the flash half written.
    const FPDiskFirmwareFile files[3] = {
        {image, 32, 0}, {image, 32, 0x1000}, {image, 32, 0x1FFFFFFF0ul}};
    EXPECT_EQ(loader.downloadCOS(device(), &ctx, files), cosret::ARGUMENTBAD);
    EXPECT_TRUE(sent().empty());
    // The last byte at 0xFFFFFFFF is still addressable.
    EXPECT_EQ(loader.downloadCOSFile(device(), &ctx, image, 16, 0xFFFFFFF0ul), cosret::OK);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(ToHex(sent()[0].params), ToHex(at(16, 0xFFFFFFF0ul)));
}

// The sequence has 38 commands. First comes an erase at 0x7F000, where the second file goes, then
// 33 erases from 0 to 0x20000 in steps of 0x1000, more than the 0x8010 bytes of the first file
// cover. Two writes for the first file, one for the second and the exit command follow. Erasing
// must come first, or the new data would be wiped again.
TEST_F(FPDiskLoaderTest, AnUpdateErasesThenWritesBothFilesThenLeaves) {
    const Bytes first = devicetest::pattern(0x8010, 5);
    const Bytes second = devicetest::pattern(0x20, 9);
    int calls = 0;
    const COSAPI_ProgressCallback progress = [](void* user, unsigned long) {
        ++*static_cast<int*>(user);
    };
    ASSERT_EQ(loader.updateCOS(device(), &ctx, {first.data(), first.size(), 0x0},
                               {second.data(), second.size(), 0x7F000}, progress, &calls, 2),
              cosret::OK);
    const std::vector<Sent> all = sent();
    ASSERT_EQ(all.size(), 34u + 2u + 1u + 1u);
    EXPECT_EQ(ToHex(all[0].params), ToHex(eraseAt(0x7F000)));
    for (size_t i = 0; i < 34; ++i) {
        EXPECT_EQ(all[i].command, 0xC3);
        EXPECT_TRUE(all[i].data.empty());
        if (i > 0) {
            EXPECT_EQ(ToHex(all[i].params), ToHex(eraseAt((i - 1) * 0x1000)));
        }
    }
    EXPECT_EQ(ToHex(all[34].params), ToHex(at(0x8000, 0)));
    EXPECT_EQ(ToHex(all[35].params), ToHex(at(0x10, 0x8000)));
    EXPECT_EQ(ToHex(all[36].params), ToHex(at(0x20, 0x7F000)));
    EXPECT_EQ(all[37].command, 0xC1);
    EXPECT_EQ(ToHex(all[37].params), ToHex(paramsOf("00 00 00 00")));
    // The progress callback is accepted but not called during an update, so a caller cannot rely
    // on it for feedback.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(disk->loaderExit(), emu::DiskState::LoaderExit::UserFirmware);
    EXPECT_EQ(ToHex(flash(0, first.size())), ToHex(first));
    EXPECT_EQ(ToHex(flash(0x7F000, second.size())), ToHex(second));
}

// An update wants the final argument to be 2 and both images present. Whichever file is missing,
// the refusal comes before the first erase, so the old firmware is still in place.
TEST_F(FPDiskLoaderTest, RefusedSequencesSendNothing) {
    const unsigned char image[16] = {1};
    const FPDiskFirmwareFile good{image, 16, 0};
    const FPDiskFirmwareFile none{nullptr, 16, 0};
    EXPECT_EQ(loader.updateCOS(device(), &ctx, good, good, nullptr, nullptr, 1),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(loader.updateCOS(device(), &ctx, good, none, nullptr, nullptr, 2),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(loader.updateCOS(device(), &ctx, none, good, nullptr, nullptr, 2),
              cosret::ARGUMENTBAD);
    // Here a null image is refused even with a length of 0, while downloadCOSFile takes that pair.
    // To leave a file out of the sequence, pass a valid pointer with length 0, as the three-file
    // test does.
    const FPDiskFirmwareFile lastMissing[3] = {good, good, {nullptr, 0, 0}};
    EXPECT_EQ(loader.downloadCOS(device(), &ctx, lastMissing), cosret::ARGUMENTBAD);
    EXPECT_TRUE(sent().empty());
}

// The public calls hand these slots one image and a callback: nothing of it is read.
TEST_F(FPDiskLoaderTest, TheVariadicFormsRefuseWhatThePublicCallsPass) {
    const unsigned char image[16] = {1};
    // Through a DevAPI reference only the signatures of the base class are visible, so the calls
    // below reach the variadic forms and not those that take FPDiskFirmwareFile.
    DevAPI& dev = loader;
    EXPECT_EQ(dev.downloadCOS(device(), &ctx, image, 16ul, nullptr, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(dev.updateCOS(device(), &ctx, image, 16ul, nullptr, nullptr, 2), cosret::ARGUMENTBAD);
    // With no further arguments the result is the same, which fits a form that refuses without
    // reading any of them.
    EXPECT_EQ(dev.downloadCOS(device(), &ctx), cosret::ARGUMENTBAD);
    EXPECT_TRUE(sent().empty());
}

// The first file takes one write. The second has 0x8001 bytes and takes two, the last byte landing
// at 0x2000 + 0x8000 = 0xA000. The third has length 0 and adds none. Unlike an update, this
// sequence sends no erase before the writes; the exit command comes last.
TEST_F(FPDiskLoaderTest, ThreeFilesThenTheUserFirmware) {
    const Bytes a = devicetest::pattern(0x20, 1);
    const Bytes b = devicetest::pattern(0x8001, 2);
    const FPDiskFirmwareFile files[3] = {
        {a.data(), a.size(), 0x1000}, {b.data(), b.size(), 0x2000}, {a.data(), 0, 0x30000}};
    ASSERT_EQ(loader.downloadCOS(device(), &ctx, files), cosret::OK);
    const std::vector<Sent> all = sent();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(ToHex(all[0].params), ToHex(at(0x20, 0x1000)));
    EXPECT_EQ(ToHex(all[1].params), ToHex(at(0x8000, 0x2000)));
    EXPECT_EQ(ToHex(all[2].params), ToHex(at(0x1, 0xA000)));
    EXPECT_EQ(all[3].command, 0xC1);
    EXPECT_EQ(disk->loaderExit(), emu::DiskState::LoaderExit::UserFirmware);
}

TEST_F(FPDiskLoaderTest, AFailedWriteEndsTheSequence) {
    const Bytes a = devicetest::pattern(0x20, 1);
    const FPDiskFirmwareFile files[3] = {
        {a.data(), a.size(), 0}, {a.data(), a.size(), 0x1000}, {a.data(), a.size(), 0x2000}};
    // The first write is the one that fails. It still shows up among the recorded calls, so a
    // count of 1 means that neither the other two files nor the exit command followed, and the
    // disk stays in its loader.
    link->failNextCall(devio::COMMUNICATE_FAIL);
    EXPECT_NE(loader.downloadCOS(device(), &ctx, files), cosret::OK);
    // The failed write only.
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(disk->loaderExit(), emu::DiskState::LoaderExit::None);
}

TEST_F(FPDiskLoaderTest, ClearingErasesTheUserFirmware) {
    const unsigned char image[4] = {1, 2, 3, 4};
    ASSERT_EQ(loader.downloadCOSFile(device(), &ctx, image, 4, 0x1000), cosret::OK);
    // Drops the record of the write so that only the erase is counted; the flash keeps the four
    // bytes, which the erase then has to turn into ff.
    link->clear();
    ASSERT_EQ(loader.clearCOS(device(), &ctx), cosret::OK);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].command, 0xC3);
    // One erase command clears it all: the address is 0 and the seventh parameter byte is 02,
    // which is zero in the erases of an update.
    EXPECT_EQ(ToHex(sent()[0].params), ToHex(paramsOf("00 00 00 00 00 00 02 00")));
    EXPECT_EQ(ToHex(flash(0x1000, 4)), "ffffffff");
}

// The test firmware reboots through its own key-less transport; with no disk transport
// at all it still does.
TEST_F(FPDiskLoaderTest, TheTestFirmwareRebootsOverItsOwnTransport) {
    for (bool withTransport : {true, false}) {
        // The link is shared by both rounds, so it is cleared to let each round find exactly one
        // call.
        link->clear();
        BaseAPIEx_VexoTR diskTransport;
        DevAPI_FPDiskTestCOS testFirmware(withTransport ? &diskTransport : nullptr);
        ASSERT_EQ(testFirmware.clearCOS(device(), &ctx), cosret::OK);
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(sent()[0].command, 0xC1);
        EXPECT_FALSE(sent()[0].read);
        // The command byte is the one that starts the user firmware, but the third parameter byte
        // is 01 here and 00 there; that byte is what separates a reboot from the normal exit.
        EXPECT_EQ(ToHex(sent()[0].params), ToHex(paramsOf("00 00 01 00")));
        EXPECT_TRUE(sent()[0].data.empty());
        EXPECT_EQ(disk->loaderExit(), emu::DiskState::LoaderExit::Reboot);
    }
    // The firmware lists no channel commands, so the reboot did not go through the disk transport
    // in the round that had one.
    EXPECT_TRUE(firmware.commands().empty());
}

TEST(FPDiskLoaderFiles, AFileIsReadWholeIntoRoomEnough) {
    const Bytes bytes = devicetest::pattern(100, 4);
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    unsigned long length = 0;
    // The file position is at the end after the write, so the full size of 100 shows that the
    // function does its own seeking. A null buffer asks for the size only.
    EXPECT_EQ(DevAPI_FPDiskLoader::readFileData(file, nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 100u);
    Bytes buffer(100, 0x00);
    // One byte too little: the call fails but sets `length` to 100, and the next call passes that
    // on unchanged to read the whole file. That it succeeds also shows that neither earlier call
    // used up the file.
    length = 99;
    EXPECT_EQ(DevAPI_FPDiskLoader::readFileData(file, buffer.data(), &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 100u);
    ASSERT_EQ(DevAPI_FPDiskLoader::readFileData(file, buffer.data(), &length), cosret::OK);
    EXPECT_EQ(ToHex(buffer), ToHex(bytes));
    EXPECT_EQ(DevAPI_FPDiskLoader::readFileData(nullptr, buffer.data(), &length),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(DevAPI_FPDiskLoader::readFileData(file, buffer.data(), nullptr), cosret::ARGUMENTBAD);
    // The reader leaves the file open, so closing it is up to the caller; a tmpfile is deleted at
    // that point.
    std::fclose(file);
}

}  // namespace
