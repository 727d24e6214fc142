/*
 * Sends firmware images through the serial loaders and checks every command that reaches the
 * emulated device. The second generation loader enciphers chunks and closes with a digest, and the
 * lock module's loader does the same inside lock packets; the first generation sends its records
 * whole, and the G742 loader sends either records or text lines. The fixtures record command
 * bodies and play back a chosen reply, while progress values are collected through a callback.
 * Expected ciphertext and digests are worked out here, apart from the loader. Most failure tests
 * also check how much had been sent when the call gave up.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/management/DevAPI_SerialFP2Loader.h"
#include "COSAPI/management/DevAPI_SerialFPLoader.h"
#include "COSAPI/management/DevAPI_SerialG742Loader.h"
#include "COSAPI/management/DevAPI_SerialLock2Loader.h"
#include "COSAPI/management/SerialLoaderFamilyValues.h"
#include "emulator/serial/SerialLockFirmware.h"
#include "emulator/serial/SerialModuleFirmware.h"
#include "emulator/serial/SerialTextFirmware.h"
#include "tests/unit/management/LoaderTestSupport.h"
#include "tests/unit/transport/SerialTestSupport.h"

namespace {

using loadertest::Progress;
using serialtest::Bytes;
using serialtest::SerialTest;

// Test bytes that differ from chunk to chunk. With i * 7 alone the pattern would repeat every 256
// bytes and all 4096-byte chunks would be equal; i / 251 makes byte 4096 come out as 16 where byte
// 0 is 0.
Bytes loaderPattern(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    return bytes;
}

Bytes loaderSlice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + static_cast<long>(from),
                 bytes.begin() + static_cast<long>(from + count));
}

// A module that answers every loader command with status 0 and `data`, and records it.
class ModuleLoaderTest : public SerialTest<emu::SerialModuleFirmware> {
  protected:
    void SetUp() override {
        SerialTest::SetUp();
        firmware.setHandler([this](const Bytes& body) -> std::optional<Bytes> {
            bodies.push_back(body);
            // The body is already stored, so the size is this command's number counted from 1. A
            // refuseAt of 0 therefore matches no command.
            Bytes reply{bodies.size() == refuseAt ? uint8_t{0xFC} : uint8_t{0x00}};
            reply.insert(reply.end(), data.begin(), data.end());
            return reply;
        });
    }

    std::vector<Bytes> bodies;
    Bytes data;
    size_t refuseAt = 0;  // the command, counted from 1, that the module refuses
    Progress progress;
};

// The chunk key, made independently of the loader: the 3DES-EDE3 decipher of the
// family's block; the key is its halves K1 K2 K1.
Bytes chunkKey() {
    Bytes halves(16);
    size_t size = halves.size();
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_EQ(CommUtil_3des_ede3_ecb(serial_loader_family::kChunkKeyWrap,
                                     serial_loader_family::kChunkKeyBlock, 16, halves.data(), &size,
                                     0, 0),
              0u);
    Bytes key = halves;
    // Repeating the first 8 bytes turns the 16-byte result into the 24 bytes that three-key 3DES
    // takes.
    key.insert(key.end(), halves.begin(), halves.begin() + 8);
    return key;
}

Bytes decipher(const Bytes& cipher) {
    const Bytes key = chunkKey();
    Bytes plain(cipher.size());
    size_t size = plain.size();
    EXPECT_EQ(
        CommUtil_3des_ede3_ecb(key.data(), cipher.data(), cipher.size(), plain.data(), &size, 1, 0),
        0u);
    // The size comes back as the length without padding, so this cuts the buffer to the plain
    // text: 4104 cipher bytes become 4096.
    plain.resize(size);
    return plain;
}

Bytes sha256(const Bytes& bytes) {
    Bytes digest(32);
    size_t size = digest.size();
    // An empty vector may hand out a null pointer, so an empty input is passed as a real address
    // with length 0.
    const unsigned char none = 0;
    CommUtil_sha256(bytes.empty() ? &none : bytes.data(), bytes.size(), digest.data(), &size);
    return digest;
}

class SecondGenerationTest : public ModuleLoaderTest {
  protected:
    COSAPI_RET update(const Bytes& image) {
        return loader.updateCOS(device(), &ctx, image.data(),
                                static_cast<unsigned long>(image.size()), &Progress::record,
                                static_cast<void*>(&progress), 1);
    }
    // The header of chunk `i`: EE, E0 02, its place, 00 00, the ciphertext length.
    void expectChunk(size_t i, uint8_t place, const Bytes& plain) {
        const Bytes& body = bodies.at(i);
        // Padding is always added, even to a whole number of blocks: 4096 bytes become 4104, 1808
        // become 1816 and 5 become 8.
        const size_t cipherSize = (plain.size() / 8 + 1) * 8;
        ASSERT_EQ(body.size(), 8 + cipherSize);
        // The length is sent low byte first: 4104 is 0x1008 and goes out as 08 10.
        EXPECT_EQ(loaderSlice(body, 0, 8),
                  (Bytes{0xEE, 0xE0, 0x02, place, 0x00, 0x00, static_cast<uint8_t>(cipherSize),
                         static_cast<uint8_t>(cipherSize >> 8)}));
        EXPECT_EQ(decipher(loaderSlice(body, 8, cipherSize)), plain);
    }
    void expectDigest(size_t i, const Bytes& image) {
        // The digest command uses place 03. Its length 0x21 is 33: the 32 digest bytes and the
        // closing 01.
        Bytes expected{0xEE, 0xE0, 0x02, 0x03, 0x01, 0x00, 0x21, 0x00};
        const Bytes digest = sha256(image);
        expected.insert(expected.end(), digest.begin(), digest.end());
        expected.push_back(0x01);
        EXPECT_EQ(bodies.at(i), expected);
    }

    BaseAPIEx_SerialFPModule transport;
    DevAPI_SerialFP2Loader loader{&transport};
};

TEST_F(SecondGenerationTest, ChunksThenDigest) {
    const Bytes image = loaderPattern(10000);
    ASSERT_EQ(update(image), cosret::OK);
    ASSERT_EQ(bodies.size(), 4u);
    // Place 00 marks the first chunk, 01 a following full one and 02 the short rest, here 10000 -
    // 8192 = 1808 bytes.
    expectChunk(0, 0x00, loaderSlice(image, 0, 4096));
    expectChunk(1, 0x01, loaderSlice(image, 4096, 4096));
    expectChunk(2, 0x02, loaderSlice(image, 8192, 1808));
    expectDigest(3, image);
    EXPECT_EQ(bodies[0].size(), 8u + 4104);
    EXPECT_EQ(bodies[2].size(), 8u + 1816);
    // Progress is the share of the image done, rounded down: 4096 of 10000 gives 40 and 8192 gives
    // 81.
    EXPECT_EQ(progress.values, (std::vector<unsigned long>{0, 40, 81, 100}));
}

TEST_F(SecondGenerationTest, WholeChunksNeedNoLastChunk) {
    const Bytes image = loaderPattern(8192);
    ASSERT_EQ(update(image), cosret::OK);
    ASSERT_EQ(bodies.size(), 3u);
    expectChunk(0, 0x00, loaderSlice(image, 0, 4096));
    expectChunk(1, 0x01, loaderSlice(image, 4096, 4096));
    // The digest follows the second full chunk directly; no empty chunk with place 02 is sent to
    // mark the end.
    expectDigest(2, image);
}

TEST_F(SecondGenerationTest, ShortImageIsOneFirstChunk) {
    const Bytes image = loaderPattern(5);
    ASSERT_EQ(update(image), cosret::OK);
    ASSERT_EQ(bodies.size(), 2u);
    // The first place wins over the last: an image below one chunk goes out as 00, not 02.
    expectChunk(0, 0x00, image);
    expectDigest(1, image);
}

TEST_F(SecondGenerationTest, EmptyImageSendsOnlyTheDigest) {
    ASSERT_EQ(update({}), cosret::OK);
    ASSERT_EQ(bodies.size(), 1u);
    // The digest is still sent, taken over zero bytes, and the only progress value is the final
    // 100.
    expectDigest(0, {});
    EXPECT_EQ(progress.values, (std::vector<unsigned long>{100}));
}

TEST_F(SecondGenerationTest, RefusedChunkEndsTheUpdate) {
    refuseAt = 2;
    EXPECT_EQ(update(loaderPattern(10000)), cosret::COMMAND_INVALID);
    EXPECT_EQ(bodies.size(), 2u);
    // 40 stands for the first chunk, which was accepted. After the refusal neither 81 nor 100 is
    // reported, and the digest is not sent.
    EXPECT_EQ(progress.values, (std::vector<unsigned long>{0, 40}));
}

TEST_F(SecondGenerationTest, VersionTextFitsItsField) {
    _COSAPI_DevInfo info{};
    // Two of the reply's 129 bytes are not part of the text, which leaves 127 characters. One byte
    // more is refused rather than cut, and a reply of a single byte is refused as well.
    data = Bytes(129, 'v');
    ASSERT_EQ(loader.getDeviceInfo(device(), &ctx, devinfo::FIRMWARE_VERSION, &info), cosret::OK);
    EXPECT_EQ(bodies.back(), (Bytes{0xEE, 0xE0, 0x04, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::string(info.szFirmwareVersion), std::string(127, 'v'));
    data = Bytes(130, 'v');
    EXPECT_EQ(loader.getDeviceInfo(device(), &ctx, devinfo::FIRMWARE_VERSION, &info),
              cosret::RECEIVE_DATA_INVALID);
    data = Bytes(1, 'v');
    EXPECT_EQ(loader.getDeviceInfo(device(), &ctx, devinfo::FIRMWARE_VERSION, &info),
              cosret::RECEIVE_DATA_INVALID);
    const size_t sent = bodies.size();
    // Asking for nothing succeeds and asking for an unsupported item fails, both without a
    // command; the unchanged count proves it.
    EXPECT_EQ(loader.getDeviceInfo(device(), &ctx, 0, &info), cosret::OK);
    EXPECT_EQ(loader.getDeviceInfo(device(), &ctx, devinfo::COS_VERSION, &info),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(bodies.size(), sent);
    unsigned int mask = 0;
    EXPECT_EQ(loader.getSupportedDevInfo(&mask), cosret::OK);
    EXPECT_EQ(mask, devinfo::FIRMWARE_VERSION);
}

TEST_F(SecondGenerationTest, OnlyUpdateTypeOneAndATransport) {
    const Bytes image = loaderPattern(10);
    // The update type is checked before anything is sent, even though the image itself is usable.
    EXPECT_EQ(loader.updateCOS(device(), &ctx, image.data(), 10ul, nullptr, nullptr, 2),
              cosret::ARGUMENTBAD);
    DevAPI_SerialFP2Loader orphan(nullptr);
    EXPECT_EQ(orphan.updateCOS(device(), &ctx, image.data(), 10ul, nullptr, nullptr, 1),
              cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.initdevice(device(), &ctx, nullptr, 0), cosret::BASEAPI_INVALID);
    EXPECT_TRUE(bodies.empty());
}

// The lock module's loader: the same update, module commands inside lock packets.
class LockLineLoaderTest : public SerialTest<emu::SerialLockFirmware> {
  protected:
    BaseAPIEx_SerialLockFPModule transport;
    DevAPI_SerialLock2Loader loader{&transport};
};

TEST_F(LockLineLoaderTest, ChunksAndDigestThroughLockPackets) {
    const Bytes image = loaderPattern(100);
    ASSERT_EQ(loader.updateCOS(device(), &ctx, image.data(), 100ul, nullptr, nullptr, 1),
              cosret::OK);
    ASSERT_EQ(firmware.packets().size(), 2u);
    const Bytes& chunk = firmware.packets()[0].content;
    // 100 bytes are padded to (12 + 1) * 8 = 104. A single chunk is again a first chunk with place
    // 00.
    EXPECT_EQ(loaderSlice(chunk, 0, 8), (Bytes{0xEE, 0xE0, 0x02, 0x00, 0x00, 0x00, 104, 0x00}));
    EXPECT_EQ(decipher(loaderSlice(chunk, 8, 104)), image);
    EXPECT_EQ(loaderSlice(firmware.packets()[1].content, 0, 4), (Bytes{0xEE, 0xE0, 0x02, 0x03}));
}

class FirstGenerationTest : public ModuleLoaderTest {
  protected:
    BaseAPIEx_SerialFPModule transport;
    DevAPI_SerialFPLoader loader{&transport};
};

TEST_F(FirstGenerationTest, RecordsAreSentWhole) {
    // Two records, each with five leading bytes, a length with its low byte first and then the
    // data. The first has length 02 00 and takes 9 bytes; the second has length 0 and takes 7.
    const Bytes image{0x01, 0x02, 0x03, 0x04, 0x05, 0x02, 0x00, 0xAA,
                      0xBB, 0x11, 0x12, 0x13, 0x14, 0x15, 0x00, 0x00};
    ASSERT_EQ(loader.updateCOS(device(), &ctx, image.data(), 16ul, &Progress::record,
                               static_cast<void*>(&progress), 1),
              cosret::OK);
    // EE is put in front of each record, and the record follows unchanged with its leading bytes
    // and length.
    EXPECT_EQ(bodies,
              (std::vector<Bytes>{{0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x02, 0x00, 0xAA, 0xBB},
                                  {0xEE, 0x11, 0x12, 0x13, 0x14, 0x15, 0x00, 0x00}}));
    // The second record starts at byte 9 of 16, which is 56 percent rounded down.
    EXPECT_EQ(progress.values, (std::vector<unsigned long>{0, 56, 100}));
}

TEST_F(FirstGenerationTest, RecordCutShortFailsUnsent) {
    // The first record is complete and the second stops after 2 of its 7 leading bytes. Nothing is
    // sent, so the whole image is checked before the first record goes out.
    const Bytes image{0x01, 0x02, 0x03, 0x04, 0x05, 0x02, 0x00, 0xAA, 0xBB, 0x11, 0x12};
    EXPECT_EQ(loader.updateCOS(device(), &ctx, image.data(), 11ul, &Progress::record,
                               static_cast<void*>(&progress), 1),
              cosret::ARGUMENTBAD);
    EXPECT_TRUE(bodies.empty());
    EXPECT_TRUE(progress.values.empty());
}

TEST_F(FirstGenerationTest, VersionIsTheLoadersBytePlusOne) {
    _COSAPI_DevInfo info{};
    // Only the first byte counts, and adding one wraps within the byte: FF becomes 00. The 07
    // after it is ignored.
    data = {0xFF, 0x07};
    ASSERT_EQ(loader.getDeviceInfo(device(), &ctx, devinfo::COS_VERSION, &info), cosret::OK);
    EXPECT_EQ(info.pbCOSVersion[0], 0x00);
    EXPECT_EQ(bodies.back(), (Bytes{0xEE, 0xE0, 0xEE, 0, 0, 0, 0, 0}));
    data = {0x41};
    ASSERT_EQ(loader.getDeviceInfo(device(), &ctx, devinfo::COS_VERSION, &info), cosret::OK);
    EXPECT_EQ(info.pbCOSVersion[0], 0x42);
    data = {};
    EXPECT_EQ(loader.getDeviceInfo(device(), &ctx, devinfo::COS_VERSION, &info),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(loader.getDeviceInfo(device(), &ctx, devinfo::FIRMWARE_VERSION, &info),
              cosret::NOT_SUPPORTED);
}

TEST_F(FirstGenerationTest, DownloadIsRefusedUnsent) {
    const Bytes file{'U', '0', '1', '\n'};
    EXPECT_EQ(loader.downloadCOS(device(), &ctx, file.data(), 4ul, nullptr, nullptr),
              cosret::NOT_SUPPORTED);
    // Counted on the line itself, so even a command the module could not read would show up.
    EXPECT_EQ(writes(), 0u);
}

// The G742 loader's line carries both text lines and module packets.
class G742Firmware : public emu::SerialFirmware {
  public:
    // Splits one input stream between two readers by its first byte: 'U' starts a text line,
    // anything else goes to the packet reader. The loop lets one delivery hold several messages of
    // either sort.
    void receive(Bytes& input, std::vector<Bytes>& replies) override {
        while (!input.empty()) {
            const size_t before = input.size();
            if (input[0] == 'U') {
                text.receive(input, replies);
            } else {
                module.receive(input, replies);
            }
            // Nothing was taken, so the message is still incomplete. Return and keep the bytes for
            // the next delivery; without this the loop would never end.
            if (input.size() == before) {
                return;
            }
        }
    }
    emu::SerialTextFirmware text;
    emu::SerialModuleFirmware module;
};

class G742Test : public SerialTest<G742Firmware> {
  protected:
    void SetUp() override {
        SerialTest::SetUp();
        // Only the packet side is scripted here. The same data is returned for the loader's
        // question and for each record command.
        firmware.module.setHandler([this](const Bytes& body) -> std::optional<Bytes> {
            bodies.push_back(body);
            Bytes reply{0x00};
            reply.insert(reply.end(), data.begin(), data.end());
            return reply;
        });
    }
    COSAPI_RET update(const Bytes& image) {
        return loader.updateCOS(device(), &ctx, image.data(),
                                static_cast<unsigned long>(image.size()), &Progress::record,
                                static_cast<void*>(&progress), 1);
    }
    COSAPI_RET download(const std::string& file) {
        return loader.downloadCOS(device(), &ctx,
                                  reinterpret_cast<const unsigned char*>(file.data()),
                                  static_cast<unsigned long>(file.size()), &Progress::record,
                                  static_cast<void*>(&progress));
    }
    // A record: six bytes not sent, n high first, the command, n - 1 data, two more bytes.
    static Bytes record(uint8_t command, const Bytes& data) {
        // n counts the command byte and the data but not the two bytes at the end, so a whole
        // record is n + 10 bytes long.
        const size_t n = data.size() + 1;
        Bytes r{0xA0,
                0xA1,
                0xA2,
                0xA3,
                0xA4,
                0xA5,
                static_cast<uint8_t>(n >> 8),
                static_cast<uint8_t>(n),
                command};
        r.insert(r.end(), data.begin(), data.end());
        r.push_back(0xB0);
        r.push_back(0xB1);
        return r;
    }

    BaseAPIEx_SerialKXD transport;
    DevAPI_SerialG742Loader loader{&transport};
    std::vector<Bytes> bodies;
    // Long enough to be accepted as the loader's answer, and with zeros it reports no records
    // held, so an update starts at the first one.
    Bytes data{0x00, 0x00, 0x00, 0x00};
    Progress progress;
};

TEST_F(G742Test, UpdateSkipsTheRecordsTheLoaderHolds) {
    Bytes image = record(0x31, {0x01});
    const Bytes second = record(0x32, {0x02, 0x03});
    const Bytes third = record(0x33, {});
    image.insert(image.end(), second.begin(), second.end());
    image.insert(image.end(), third.begin(), third.end());
    // The 01 tells that one record is already held, so sending starts with the second. The
    // commands go out without the six leading and two trailing bytes of their records.
    data = {0x00, 0x01, 0x00, 0x00};
    ASSERT_EQ(update(image), cosret::OK);
    EXPECT_EQ(bodies,
              (std::vector<Bytes>{{0xEE, 0xE0, 0x01, 0, 0, 0, 0, 0}, {0x32, 0x02, 0x03}, {0x33}}));
    // 12 + 13 + 11 bytes: each record's start, the skipped one's too.
    EXPECT_EQ(progress.values, (std::vector<unsigned long>{0, 33, 69, 100}));
}

TEST_F(G742Test, LoaderHoldingEverythingEndsAtOnce) {
    data = {0x00, 0x00, 0x00, 0x00};
    ASSERT_EQ(update({}), cosret::OK);
    EXPECT_EQ(bodies.size(), 1u);
    EXPECT_EQ(progress.values, (std::vector<unsigned long>{100}));
    // The loader claims 5 records while the image has 1. The update ends well, and the second body
    // is only its question.
    data = {0x00, 0x05, 0x00, 0x00};
    ASSERT_EQ(update(record(0x31, {0x01})), cosret::OK);
    EXPECT_EQ(bodies.size(), 2u);
}

TEST_F(G742Test, BadImagesFailBeforeTheLoaderIsAsked) {
    Bytes empty = record(0x31, {});
    empty[7] = 0x00;  // n = 0 leaves no command byte
    EXPECT_EQ(update(empty), cosret::ARGUMENTBAD);
    const Bytes whole = record(0x31, {0x01, 0x02});
    // One missing trailing byte is enough to refuse the image, although the command and its data
    // are complete.
    EXPECT_EQ(update(loaderSlice(whole, 0, whole.size() - 1)), cosret::ARGUMENTBAD);
    EXPECT_TRUE(bodies.empty());
    // The image is good this time, so the loader is asked, but its one-byte answer is too short to
    // tell how many records it holds.
    data = {0x00};
    EXPECT_EQ(update(whole), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(bodies.size(), 1u);
}

TEST_F(G742Test, DownloadSendsEachLineText) {
    ASSERT_EQ(download("UAB12\nUCD\n"), cosret::OK);
    // The leading 'U' and the line end belong to the line format and are not part of the text the
    // device sees.
    EXPECT_EQ(firmware.text.lines(), (std::vector<std::string>{"AB12", "CD"}));
    // The first line takes 6 of the file's 10 bytes, so the second starts at 60 percent.
    EXPECT_EQ(progress.values, (std::vector<unsigned long>{0, 60, 100}));
    // A line of no text is sent as it stands.
    ASSERT_EQ(download("UAB\nU\n"), cosret::OK);
    // The device keeps the lines of both downloads, so the new ones follow the old.
    EXPECT_EQ(firmware.text.lines(), (std::vector<std::string>{"AB12", "CD", "AB", ""}));
    EXPECT_EQ(line->writes().back(), Bytes({'U', '\n'}));
}

TEST_F(G742Test, DownloadEndsAtABlankTail) {
    // Line ends after the last real line count as the end of the file, not as damaged or empty
    // lines.
    ASSERT_EQ(download("UAB\n\r\n\n"), cosret::OK);
    EXPECT_EQ(firmware.text.lines().size(), 1u);
    progress.values.clear();
    ASSERT_EQ(download(""), cosret::OK);
    EXPECT_EQ(progress.values, (std::vector<unsigned long>{100}));
}

TEST_F(G742Test, DamagedFilesFailUnsent) {
    // In turn: a last line without its end, a lone 'U' without one, a line that does not start
    // with 'U', and a stray byte before the first line. The first three begin with a good line,
    // and that one must not be sent either.
    for (const char* file : {"UAB\nUCD", "UAB\nU", "UAB\nXYZ\n", "xUAB\n"}) {
        EXPECT_EQ(download(file), cosret::ARGUMENTBAD) << file;
    }
    EXPECT_TRUE(firmware.text.lines().empty());
    EXPECT_TRUE(progress.values.empty());
}

TEST_F(G742Test, RefusedLineEndsTheDownload) {
    firmware.text.setHandler([](const std::string& line) -> std::optional<Bytes> {
        return line == "BAD" ? Bytes{0x6A, 0x80} : Bytes{0x90, 0x00};
    });
    EXPECT_NE(download("UAB\nUBAD\nUCD\n"), cosret::OK);
    // The refused line was received and counts as the second; the third is not sent.
    EXPECT_EQ(firmware.text.lines().size(), 2u);
}

TEST_F(G742Test, OnlyTheFastLineSpeed) {
    // A speed other than 115200 is turned down before anything is written to the line.
    EXPECT_EQ(loader.switchSerialParameter(device(), &ctx, 57600, 0, 0, 0, 0), cosret::ARGUMENTBAD);
    EXPECT_EQ(writes(), 0u);
    ASSERT_EQ(loader.switchSerialParameter(device(), &ctx, 115200, 8, 0, 1, 0), cosret::OK);
    // The speed ends the text in decimal digits. The other arguments, 8, 0 and 1, leave no trace
    // in it.
    EXPECT_EQ(firmware.text.lines(), (std::vector<std::string>{"0060115200"}));
    DevAPI_SerialG742Loader orphan(nullptr);
    EXPECT_EQ(orphan.switchSerialParameter(device(), &ctx, 115200, 0, 0, 0, 0),
              cosret::BASEAPI_INVALID);
}

TEST_F(G742Test, VersionFromTheModuleTransport) {
    _COSAPI_DevInfo info{};
    data = {0x01, 0x02, 0x03, 0x04, 0x05};
    // With this loader a request mask of 0 still reads the version, while the second generation
    // loader sends nothing for it.
    ASSERT_EQ(loader.getDeviceInfo(device(), &ctx, 0, &info), cosret::OK);
    EXPECT_EQ(bodies.back(), (Bytes{0xEE, 0xE0, 0x04, 0, 0, 0, 0, 0}));
    // The first four bytes are kept and the fifth is ignored; three bytes are too few and fail
    // below.
    EXPECT_EQ(Bytes(info.pbCOSVersion, info.pbCOSVersion + 4), (Bytes{1, 2, 3, 4}));
    data = {0x01, 0x02, 0x03};
    EXPECT_EQ(loader.getDeviceInfo(device(), &ctx, devinfo::COS_VERSION, &info),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(loader.getDeviceInfo(device(), &ctx, devinfo::SERIAL_NUMBER, &info),
              cosret::NOT_SUPPORTED);
}

}  // namespace
