/*
 * Checks the key's application and file calls byte for byte against a key that answers from a
 * script. A test queues answers or sets a default first, then makes the call and compares the
 * commands recorded by apdus() or sent(), the returned code and the caller's buffers. Long reads
 * and writes are split into chunks, and readCommand and writeCommand build the bytes expected for
 * each. Tests that loop over chunked transfers reset the script per case, so that only that case's
 * commands count.
 */
#include <cstring>

#include "tests/keys/SKFTestSupport.h"

namespace {

using namespace skftest;

const Bytes kFileName = bytesOf("data");
// The two bytes differ, so a swapped order would show. Creating, deleting, listing and querying
// files put this in header bytes three and four; close, read and write put it in the command data.
constexpr unsigned short kFileApp = 0x1234;

// A read chunk as the key expects it: application 0x1234, the name "data".
Bytes readCommand(unsigned long offset, unsigned long chunk, unsigned long le) {
    // 0x0C counts the data: two bytes each for application, offset, chunk and name length, plus
    // four for the name. `le` is separate because it differs from `chunk` once a read is split.
    return concat({{0x80, 0x38, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x12, 0x34},
                   be16(offset),
                   be16(chunk),
                   {0x00, 0x04},
                   kFileName,
                   be16(le)});
}

// A write chunk: application 0x1234, the name "data", then the chunk's data.
Bytes writeCommand(unsigned long offset, const Bytes& chunk) {
    // The 12 fixed bytes are application, offset, name length, name and chunk length (2 + 2 + 2 +
    // 4 + 2). No Le follows the chunk.
    return concat({{0x80, 0x3A, 0x00, 0x00, 0x00},
                   be16(12 + chunk.size()),
                   {0x12, 0x34},
                   be16(offset),
                   {0x00, 0x04},
                   kFileName,
                   be16(chunk.size()),
                   chunk});
}

// The record is 48 + 4 + 16 + 4 + 4 + 2 + 2 = 80 bytes, hence 0x50. The integers go out high byte
// first, but hostBytes must be sent just as it lies in memory.
TEST_F(SKFKeyTest, ApplicationRecordMixesByteOrders) {
    Struct_cosAPPLICATIONINFO info{};
    const Bytes text1 = counting(48, 0x20);
    const Bytes text2 = counting(16, 0x60);
    std::memcpy(info.text1, text1.data(), 48);
    std::memcpy(info.text2, text2.data(), 16);
    info.value1 = 0x11223344;
    info.value2 = 0x55667788;
    info.value3 = 0x99AABBCC;
    const uint16_t word = 0x0102;
    std::memcpy(info.hostBytes, &word, 2);
    info.value16 = 0x0102;
    script().push(KeyAnswer::reply());
    ASSERT_EQ(key.createApplication(device, &ctx, &info), cosret::OK);
    // Taking the expected bytes from the same word keeps the test valid on either kind of host: a
    // little-endian one expects 02 01 here, while value16 is 01 02 on both.
    Bytes asStored(2);
    std::memcpy(asStored.data(), &word, 2);
    const Bytes expected = concat({{0x80, 0x20, 0x00, 0x00, 0x00, 0x00, 0x50},
                                   text1,
                                   {0x11, 0x22, 0x33, 0x44},
                                   text2,
                                   {0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC},
                                   asStored,
                                   {0x01, 0x02}});
    ASSERT_EQ(apdus().size(), 1u);
    EXPECT_EQ(hexOf(apdus()[0]), hexOf(expected));
}

// The data is 32 + 4 + 4 + 4 = 44 bytes, 0x2C. attr starts zeroed, which supplies the zeros that
// pad "cert" to 32 bytes.
TEST_F(SKFKeyTest, FileAttributesGoBigEndianUnderTheApplication) {
    _COSAPI_SKF_FileAttr attr{};
    std::memcpy(attr.fileName, "cert", 4);
    attr.fileSize = 0x00001000;
    attr.readRights = 0x10;
    attr.writeRights = 0x01020304;
    script().push(KeyAnswer::reply());
    ASSERT_EQ(key.createFile(device, &ctx, kFileApp, &attr), cosret::OK);
    Bytes name = bytesOf("cert");
    name.resize(32, 0);
    const Bytes expected = concat({{0x80, 0x30, 0x12, 0x34, 0x00, 0x00, 0x2C},
                                   name,
                                   {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x10},
                                   {0x01, 0x02, 0x03, 0x04}});
    EXPECT_EQ(hexOf(apdus().at(0)), hexOf(expected));
}

// Each command gets an empty success. That satisfies the first five calls, but opening an
// application and querying a file ask for 10 and 12 bytes (the final 00 0A and 00 0C), so those
// two send their command and then reject the answer.
TEST_F(SKFKeyTest, SimpleApplicationAndFileCommands) {
    script().setDefault(KeyAnswer::reply());
    const Bytes app = bytesOf("APP");
    _COSAPI_SKF_AppOpenInfo open{};
    _COSAPI_SKF_FileInfo info{};
    unsigned long length = 0;
    EXPECT_EQ(key.deleteApplication(device, &ctx, app.data(), app.size()), cosret::OK);
    EXPECT_EQ(key.closeApplication(device, &ctx, kFileApp), cosret::OK);
    EXPECT_EQ(key.deleteFile(device, &ctx, kFileApp, kFileName.data(), kFileName.size()),
              cosret::OK);
    EXPECT_EQ(key.enumApplication(device, &ctx, nullptr, &length), cosret::OK);
    EXPECT_EQ(key.enumFiles(device, &ctx, kFileApp, nullptr, &length), cosret::OK);
    EXPECT_EQ(key.openApplication(device, &ctx, app.data(), app.size(), &open),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(key.getFileInfo(device, &ctx, kFileApp, kFileName.data(), kFileName.size(), &info),
              cosret::RECEIVE_DATA_INVALID);
    const std::vector<std::string> expected{
        "80 24 00 00 00 00 03 41 50 50",
        "80 28 00 00 00 00 02 12 34",
        "80 32 12 34 00 00 04 64 61 74 61",
        "80 22 00 00 00 00 00",
        "80 34 12 34 00 00 00",
        "80 26 00 00 00 00 03 41 50 50 00 0A",
        "80 36 12 34 00 00 04 64 61 74 61 00 0C",
    };
    EXPECT_EQ(sent(), expected);
}

// An answer that is too short or too long is refused whole. The preset values show that the
// caller's struct stays unwritten in that case.
TEST_F(SKFKeyTest, FixedRepliesMustHaveTheirLength) {
    const Bytes app = bytesOf("APP");
    for (size_t n : {9u, 11u}) {
        _COSAPI_SKF_AppOpenInfo open{};
        open.field32 = 0xDEADBEEF;
        script().push(KeyAnswer::reply(counting(n, 1)));
        EXPECT_EQ(key.openApplication(device, &ctx, app.data(), app.size(), &open),
                  cosret::RECEIVE_DATA_INVALID)
            << n;
        EXPECT_EQ(open.field32, 0xDEADBEEFu) << n;
    }
    for (size_t n : {0u, 11u, 13u}) {
        _COSAPI_SKF_FileInfo info{{7, 7, 7}};
        script().push(KeyAnswer::reply(counting(n, 1)));
        EXPECT_EQ(
            key.getFileInfo(device, &ctx, kFileApp, kFileName.data(), kFileName.size(), &info),
            cosret::RECEIVE_DATA_INVALID)
            << n;
        EXPECT_EQ(info.values[0], 7u) << n;
    }
    _COSAPI_SKF_AppOpenInfo open{};
    script().push(KeyAnswer::reply(counting(10, 1)));
    // A null name passes when its length is 0, though not with length 4. The bytes 01 to 0A split
    // into 4 + 1 + 1 + 2 + 2, high byte first.
    ASSERT_EQ(key.openApplication(device, &ctx, nullptr, 0, &open), cosret::OK);
    EXPECT_EQ(open.field32, 0x01020304u);
    EXPECT_EQ(open.byte1, 5);
    EXPECT_EQ(open.byte2, 6);
    EXPECT_EQ(open.word1, 0x0708);
    EXPECT_EQ(open.word2, 0x090A);
    _COSAPI_SKF_FileInfo info{};
    script().push(KeyAnswer::reply(counting(12, 1)));
    ASSERT_EQ(key.getFileInfo(device, &ctx, kFileApp, kFileName.data(), kFileName.size(), &info),
              cosret::OK);
    EXPECT_EQ(info.values[0], 0x01020304u);
    EXPECT_EQ(info.values[1], 0x05060708u);
    EXPECT_EQ(info.values[2], 0x090A0B0Cu);
}

TEST_F(SKFKeyTest, NameLists) {
    const Bytes list{'A', 0, 'B', 0};
    // An empty answer is handed out as a single zero byte, so its size is 1 and a capacity of 0 is
    // too small. When room is lacking the length keeps the caller's value, 3 for the four-byte
    // list, and does not become the needed size.
    const HandOutCase cases[] = {
        {"empty, size query", {}, false, 0, cosret::OK, 1, 0xEE},
        {"empty, no room", {}, true, 0, cosret::BUFFER_TOO_SMALL, 0, 0xEE},
        {"empty", {}, true, 5, cosret::OK, 1, 0x00},
        {"size query", list, false, 0, cosret::OK, 4, 0xEE},
        {"one byte short", list, true, 3, cosret::BUFFER_TOO_SMALL, 3, 0xEE},
        {"copied", list, true, 4, cosret::OK, 4, 'A'},
    };
    for (const HandOutCase& c : cases) {
        for (bool files : {false, true}) {
            expectHandOut(c, [this, files](unsigned char* out, unsigned long* length) {
                return files ? key.enumFiles(device, &ctx, kFileApp, out, length)
                             : key.enumApplication(device, &ctx, out, length);
            });
        }
    }
}

TEST_F(SKFKeyTest, ArgumentRefusalsSendNothing) {
    unsigned long room = 100;
    Bytes out(100);
    const Bytes data(10, 1);
    // A write has 4086 bytes for name and data together, so a name of 4085 leaves one data byte
    // per command and 4086 leaves none.
    const Bytes longName(4086, 'n');
    const Bytes name4085(4085, 'n');
    _COSAPI_SKF_AppOpenInfo open{};
    _COSAPI_SKF_FileInfo info{};
    const unsigned char* n = kFileName.data();
    const COSAPI_RET bad = cosret::ARGUMENTBAD;
    const COSAPI_RET len = cosret::DATA_LEN_ERROR;
    EXPECT_EQ(key.createApplication(device, &ctx, nullptr), bad);
    EXPECT_EQ(key.createFile(device, &ctx, kFileApp, nullptr), bad);
    EXPECT_EQ(key.enumApplication(device, &ctx, out.data(), nullptr), bad);
    EXPECT_EQ(key.enumFiles(device, &ctx, kFileApp, out.data(), nullptr), bad);
    EXPECT_EQ(key.deleteApplication(device, &ctx, n, 0), bad);
    EXPECT_EQ(key.deleteFile(device, &ctx, kFileApp, nullptr, 4), bad);
    EXPECT_EQ(key.openApplication(device, &ctx, n, 4, nullptr), bad);
    EXPECT_EQ(key.openApplication(device, &ctx, nullptr, 4, &open), bad);
    EXPECT_EQ(key.getFileInfo(device, &ctx, kFileApp, n, 0, &info), bad);
    EXPECT_EQ(key.getFileInfo(device, &ctx, kFileApp, n, 4, nullptr), bad);
    EXPECT_EQ(key.readFile(device, &ctx, kFileApp, 0, 10, n, 4, out.data(), nullptr), bad);
    EXPECT_EQ(key.readFile(device, &ctx, kFileApp, 0, 10, n, 0, out.data(), &room), bad);
    EXPECT_EQ(key.writeFile(device, &ctx, kFileApp, 0, n, 4, nullptr, 10), bad);
    EXPECT_EQ(key.writeFile(device, &ctx, kFileApp, 0, n, 4, data.data(), 0), bad);
    // The low 16 bits of 0x10000 are zero, and it gets the code that readFile gives an empty name;
    // 0x10001 below gets the length error. Both exceed the buffer passed, so the refusal must come
    // before the name is read.
    EXPECT_EQ(key.writeFile(device, &ctx, kFileApp, 0, n, 0x10000, data.data(), 10), bad);
    // Past the 16-bit offset field, or a name that leaves no room for data.
    EXPECT_EQ(key.readFile(device, &ctx, kFileApp, 0xF000, 8192, n, 4, out.data(), &room), len);
    EXPECT_EQ(key.readFile(device, &ctx, kFileApp, 0x10001, 1, n, 4, out.data(), &room), len);
    // ~0ul + 2 wraps to 1, so a check that only compared the sum with 0x10000 would let this
    // through.
    EXPECT_EQ(key.readFile(device, &ctx, kFileApp, ~0ul, 2, n, 4, out.data(), &room), len);
    EXPECT_EQ(key.writeFile(device, &ctx, kFileApp, 0xFFFF, n, 4, data.data(), 2), len);
    EXPECT_EQ(key.writeFile(device, &ctx, kFileApp, ~0ul, n, 4, data.data(), 2), len);
    EXPECT_EQ(key.writeFile(device, &ctx, kFileApp, 0, longName.data(), 4086, data.data(), 1), len);
    EXPECT_EQ(key.writeFile(device, &ctx, kFileApp, 0, longName.data(), 0x10001, data.data(), 1),
              len);
    EXPECT_EQ(room, 100u);
    EXPECT_EQ(script().requestCount(), 0u);
    // The longest name still carries one data byte per command.
    script().setDefault(KeyAnswer::reply());
    EXPECT_EQ(key.writeFile(device, &ctx, kFileApp, 0, name4085.data(), 4085, data.data(), 2),
              cosret::OK);
    EXPECT_EQ(script().requestCount(), 2u);
}

// `room` counts as capacity even when the output is null: 9 is refused for a 10-byte read and left
// alone, while 16 succeeds and comes back as 10. The answer follows from the requested size, so
// the key is not asked.
TEST_F(SKFKeyTest, ReadFileSizeChecksSendNothing) {
    Bytes out(16);
    const unsigned char* n = kFileName.data();
    unsigned long room = 9;
    EXPECT_EQ(key.readFile(device, &ctx, kFileApp, 0, 10, n, 4, nullptr, &room),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(room, 9u);
    room = 16;
    EXPECT_EQ(key.readFile(device, &ctx, kFileApp, 0, 10, n, 4, nullptr, &room), cosret::OK);
    EXPECT_EQ(room, 10u);
    EXPECT_EQ(key.readFile(device, &ctx, kFileApp, 0, 0, n, 4, out.data(), &room), cosret::OK);
    EXPECT_EQ(room, 10u);
    // A size query for nothing answers nothing.
    EXPECT_EQ(key.readFile(device, &ctx, kFileApp, 0, 0, n, 4, nullptr, &room), cosret::OK);
    EXPECT_EQ(room, 0u);
    EXPECT_EQ(script().requestCount(), 0u);
}

TEST_F(SKFKeyTest, ReadFileChunkTable) {
    struct Case {
        unsigned long offset;
        unsigned long size;
        std::vector<std::pair<unsigned long, unsigned long>> chunks;  // offset field, length
    };
    // A read command fetches at most 4096 bytes, so 10000 becomes 4096 + 4096 + 1808. The second
    // and fourth cases end exactly at 0x10000, the furthest end that is still accepted.
    const Case cases[] = {
        {0, 10000, {{0x0000, 4096}, {0x1000, 4096}, {0x2000, 1808}}},
        {0xE000, 8192, {{0xE000, 4096}, {0xF000, 4096}}},
        {0x0100, 4096, {{0x0100, 4096}}},
        {0xFFFF, 1, {{0xFFFF, 1}}},
    };
    for (const Case& c : cases) {
        script().reset();
        const Bytes file = counting(c.size, 0x40);
        std::vector<Bytes> expected;
        unsigned long at = 0;
        for (const auto& chunk : c.chunks) {
            // Le carries the size of the whole read, not of the chunk: all three commands of the
            // 10000-byte case end in 0x2710.
            expected.push_back(readCommand(chunk.first, chunk.second, c.size & 0xFFFF));
            script().push(
                KeyAnswer::reply(Bytes(file.begin() + at, file.begin() + at + chunk.second)));
            at += chunk.second;
        }
        Bytes out(c.size + 4, 0xEE);
        unsigned long room = out.size();
        ASSERT_EQ(key.readFile(device, &ctx, kFileApp, c.offset, c.size, kFileName.data(), 4,
                               out.data(), &room),
                  cosret::OK)
            << c.size;
        // A successful read leaves `room` at the capacity passed in, unlike a size query, which
        // sets it to the size.
        EXPECT_EQ(room, out.size());
        EXPECT_EQ(apdus(), expected) << c.size;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + c.size), file) << c.size;
        EXPECT_EQ(out[c.size], 0xEE);
    }
}

TEST_F(SKFKeyTest, ReadFileChunkOfTheWrongLengthEndsTheRead) {
    for (size_t second : {4095u, 4097u}) {
        script().reset();
        // The default would satisfy a third request, so a count of 2 shows that the read ended at
        // the bad chunk.
        script().setDefault(KeyAnswer::reply(Bytes(4096, 3)));
        script().push({KeyAnswer::reply(Bytes(4096, 1)), KeyAnswer::reply(Bytes(second, 2))});
        Bytes out(10000, 0xEE);
        unsigned long room = out.size();
        EXPECT_EQ(
            key.readFile(device, &ctx, kFileApp, 0, 10000, kFileName.data(), 4, out.data(), &room),
            cosret::RECEIVE_DATA_INVALID)
            << second;
        EXPECT_EQ(script().requestCount(), 2u);
        // The first chunk stays in the buffer although the call fails, but nothing of the second
        // is copied, so its length has to be checked before the copy. A 4097-byte answer would
        // otherwise spill into out[8192].
        EXPECT_EQ(out[4095], 1);
        EXPECT_EQ(out[4096], 0xEE);
        EXPECT_EQ(out[8192], 0xEE);
    }
    script().reset();
    script().push({KeyAnswer::reply(Bytes(4096, 1)), KeyAnswer::status(0x6A82)});
    Bytes out(8192);
    unsigned long room = out.size();
    EXPECT_EQ(key.readFile(device, &ctx, kFileApp, 0, 8192, kFileName.data(), 4, out.data(), &room),
              cosret::FILE_NOT_FOUND);
}

TEST_F(SKFKeyTest, WriteFileChunkTable) {
    struct Case {
        unsigned long offset;
        unsigned long size;
        std::vector<unsigned long> chunks;
    };
    // A four-byte name leaves 4086 - 4 = 4082 data bytes per command, so 10000 splits into 4082 +
    // 4082 + 1836 at offsets 0x100, 0x10F2 and 0x20E4. 8164 is exactly two chunks, with no empty
    // third command after them.
    const Case cases[] = {
        {0x100, 10000, {4082, 4082, 1836}},
        {0, 8164, {4082, 4082}},
        {0xFFFF, 1, {1}},
        {0x10000 - 4082, 4082, {4082}},
    };
    for (const Case& c : cases) {
        script().reset();
        script().setDefault(KeyAnswer::reply());
        const Bytes data = counting(c.size, 0x11);
        std::vector<Bytes> expected;
        unsigned long at = 0;
        for (unsigned long chunk : c.chunks) {
            expected.push_back(writeCommand((c.offset + at) & 0xFFFF,
                                            Bytes(data.begin() + at, data.begin() + at + chunk)));
            at += chunk;
        }
        ASSERT_EQ(key.writeFile(device, &ctx, kFileApp, c.offset, kFileName.data(), 4, data.data(),
                                c.size),
                  cosret::OK)
            << c.size;
        EXPECT_EQ(apdus(), expected) << c.size;
    }
}

TEST_F(SKFKeyTest, WriteFileStopsAtAFailedChunk) {
    // 10000 bytes need three commands, and the default would accept the third, so a count of 2
    // shows the stop. The first chunk was already accepted by then: a failed write can be partial.
    script().push({KeyAnswer::reply(), KeyAnswer::status(0x6A84)});
    script().setDefault(KeyAnswer::reply());
    const Bytes data(10000, 1);
    EXPECT_EQ(
        key.writeFile(device, &ctx, kFileApp, 0, kFileName.data(), 4, data.data(), data.size()),
        cosret::DEV_STORAGE_FULL);
    EXPECT_EQ(script().requestCount(), 2u);
}

}  // namespace
