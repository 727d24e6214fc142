/*
 * Runs one set of GoogleTest cases against three key classes, through the SKFAPI interface they
 * share and with scripted replies in place of a key. A test queues replies in script(), calls a
 * method of the key object, then compares the captured command bytes with hand-written ones and
 * checks the result code, the decoded fields and the caller's buffers. Replies have to be queued
 * before the call that consumes them, and a loop that counts commands resets the script between
 * rounds. Expected bytes come from small builders such as head() and readChunk(), while refusal
 * tests rely on marker values that must survive the call.
 */
#include <cstring>
#include <functional>
#include <memory>

#include "COSAPI/skf/SKFAPI_SKFKeys2.h"
#include "tests/keys/SKFTestSupport.h"

// Applications, files, containers and certificates on the TF-card, serial and UART-in-USB
// keys: the same commands, checks and reply handling as on every smart key.
namespace {

using namespace skftest;

// One row of the test parameter: the name shown in the test's title and a factory for the key
// object. The factory's flag decides whether the object gets a transport or a null pointer.
struct StoreMember {
    const char* name;
    std::function<std::unique_ptr<SKFAPI>(Transports&, bool)> make;
};

template <class Api, class Transport>
StoreMember storeMember(const char* name, Transport Transports::*member) {
    // The lambda keeps a pointer to member, not a transport, because this table is built before
    // any fixture exists. Each test passes in its own Transports, and the pointer then picks the
    // right one out of it.
    return {name, [member](Transports& t, bool with) {
                return std::make_unique<Api>(with ? &(t.*member) : nullptr);
            }};
}

// A further key class joins the whole suite with one line here. GoogleTest requires the names to
// be unique and to hold no spaces or punctuation, since they become part of the test names.
std::vector<StoreMember> storeMembers() {
    return {
        storeMember<SKFAPI_5813Talven>("Talven", &Transports::talven),
        storeMember<SKFAPI_SKFSerial>("Serial", &Transports::serial),
        storeMember<SKFAPI_SKFUartUKey>("UartUKey", &Transports::wbf),
    };
}

// The two bytes differ so that a swapped byte order shows: big-endian gives 12 34, little-endian
// would give 34 12.
constexpr unsigned short kStoreApp = 0x1234;
// Ten characters, sent without a terminating zero. The literal lengths in the expected commands
// count on this, such as the 10 in the deleteFile and getFileInfo rows.
const Bytes kFile = bytesOf("secret.bin");

// Each test in the suite runs once per row of storeMembers(), on a key object built anew for that
// run.
class SKFMemberStoreTest : public SKFKeyTest, public ::testing::WithParamInterface<StoreMember> {
  protected:
    void SetUp() override {
        SKFKeyTest::SetUp();
        member = GetParam().make(transports, true);
    }

    // Reads `size` bytes at `offset` of kFile into a buffer of `room` bytes of 0xEE.
    COSAPI_RET read(unsigned long offset, unsigned long size, Bytes& out) {
        // The capacity goes in as the full buffer size and must come back unchanged, whether the
        // read succeeds or fails. A 10,000-byte read into 10,002 bytes therefore still reports
        // 10,002.
        unsigned long room = out.size();
        const COSAPI_RET ret = member->readFile(device, &ctx, kStoreApp, offset, size, kFile.data(),
                                                kFile.size(), out.data(), &room);
        EXPECT_EQ(room, out.size());
        return ret;
    }

    // Declared before the key object that is given a pointer into it. Members are destroyed in
    // reverse order, so the key object goes first, while its transport still exists.
    Transports transports;
    std::unique_ptr<SKFAPI> member;
};

// Header and extended Lc of a command with `length` data bytes.
Bytes head(uint8_t ins, uint8_t p1, uint8_t p2, size_t length) {
    // Seven bytes in all: class, instruction, two parameters, a zero that marks the extended form,
    // and a 16-bit big-endian length. A length of 1009 ends the header with 03 F1.
    return concat({{0x80, ins, p1, p2, 0x00}, be16(length)});
}

// Checks the 80-byte application record as laid out in the command: the name starts at 0, the
// first number is at 48 and the last twelve bytes start at 68. Numbers go big-endian except for
// the two host bytes, which go as they lie in memory.
TEST_P(SKFMemberStoreTest, ApplicationRecordCountBigEndianFirstWordAsStored) {
    Struct_cosAPPLICATIONINFO info{};
    std::memcpy(info.text1, "app", 3);
    info.value1 = 10;
    info.value2 = 0x01020304;
    info.value3 = 0x05060708;
    const uint16_t hostWord = 0x0102;
    // Copied as raw memory, so on x86-64 the value 0x0102 is stored and must be sent as 02 01. The
    // 16-bit field after it holds 0x0A0B and is sent as 0A 0B, which shows the two treatments side
    // by side.
    std::memcpy(info.hostBytes, &hostWord, 2);
    info.value16 = 0x0A0B;
    script().push(KeyAnswer::reply());
    ASSERT_EQ(member->createApplication(device, &ctx, &info), cosret::OK);
    ASSERT_EQ(apdus().size(), 1u);
    const Bytes sent = apdus()[0];
    // These are hard assertions because the slices below would run past the end of a shorter
    // command. The final 50 is hexadecimal for the 80 data bytes.
    ASSERT_EQ(hexOf(Bytes(sent.begin(), sent.begin() + 7)), "80 20 00 00 00 00 50");
    const Bytes data(sent.begin() + 7, sent.end());
    ASSERT_EQ(data.size(), 80u);
    EXPECT_EQ(hexOf(Bytes(data.begin(), data.begin() + 4)), "61 70 70 00");
    EXPECT_EQ(hexOf(Bytes(data.begin() + 48, data.begin() + 52)), "00 00 00 0A");
    EXPECT_EQ(hexOf(Bytes(data.begin() + 68, data.end())),
              "01 02 03 04 05 06 07 08 02 01 0A 0B");  // x86-64: host order is low byte first
}

// A single operation with the data the key answers and the complete command it must send. The run
// function also holds the checks on decoded output, since each operation fills a different record.
struct StoreExactCase {
    const char* what;
    std::function<COSAPI_RET(SKFAPI&, void*, const _cosDeviceContext*)> run;
    Bytes reply;
    Bytes apdu;
};

// The lambdas capture app, con and cert by value. They run after this function has returned, so
// references to its locals would dangle.
std::vector<StoreExactCase> storeExactCases() {
    const Bytes app = bytesOf("APP");
    const Bytes con = bytesOf("con");
    const Bytes cert = counting(1000, 7);
    // Supplies kFile's pointer and length to operations that take a file name, so the deleteFile
    // and getFileInfo rows can't differ in the name they send.
    auto withFileName = [](SKFAPI& k, void* d, const _cosDeviceContext* c, auto op) {
        return op(k, d, c, kFile.data(), kFile.size());
    };
    return {
        {"deleteApplication",
         [app](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             return k.deleteApplication(d, c, app.data(), app.size());
         },
         {},
         concat({head(0x24, 0, 0, 3), app})},
        {"openApplication",
         [app](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             _COSAPI_SKF_AppOpenInfo info{};
             const COSAPI_RET ret = k.openApplication(d, c, app.data(), app.size(), &info);
             // The reply is the bytes 01 to 0A, so each field shows which bytes it was read from:
             // four for the first word, one each for the two bytes, then two 16-bit words, all
             // big-endian. The command asks for exactly these ten with an Le of 00 0A.
             EXPECT_EQ(info.field32, 0x01020304u);
             EXPECT_EQ(info.byte1, 0x05);
             EXPECT_EQ(info.byte2, 0x06);
             EXPECT_EQ(info.word1, 0x0708);
             EXPECT_EQ(info.word2, 0x090A);
             return ret;
         },
         counting(10, 1), concat({head(0x26, 0, 0, 3), app, {0x00, 0x0A}})},
        {"closeApplication",
         [](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             return k.closeApplication(d, c, 0x0102);
         },
         {},
         {0x80, 0x28, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01, 0x02}},
        {"createFile",
         [](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             _COSAPI_SKF_FileAttr attr{};
             // The x behind the zero byte must reach the command, which proves that the name field
             // is sent whole and not cut like a C string. The data is 32 name bytes and three
             // 4-byte numbers, 44 in all, with 4096 going as 00 00 10 00.
             std::memcpy(attr.fileName, "f\0x", 3);
             attr.fileSize = 4096;
             attr.readRights = 0xFF;
             attr.writeRights = 0x11;
             return k.createFile(d, c, kStoreApp, &attr);
         },
         {},
         concat({head(0x30, 0x12, 0x34, 44),
                 {'f', 0x00, 'x'},
                 Bytes(29, 0),
                 {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x11}})},
        {"deleteFile",
         [withFileName](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             return withFileName(k, d, c, [](SKFAPI& k2, void* d2, auto c2, auto n, auto l) {
                 return k2.deleteFile(d2, c2, kStoreApp, n, l);
             });
         },
         {},
         concat({head(0x32, 0x12, 0x34, 10), kFile})},
        {"getFileInfo",
         [withFileName](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             return withFileName(k, d, c, [](SKFAPI& k2, void* d2, auto c2, auto n, auto l) {
                 _COSAPI_SKF_FileInfo info{};
                 const COSAPI_RET ret = k2.getFileInfo(d2, c2, kStoreApp, n, l, &info);
                 // Three big-endian words fill the twelve reply bytes, so the last one is made of
                 // bytes 09 to 0C.
                 EXPECT_EQ(info.values[0], 0x01020304u);
                 EXPECT_EQ(info.values[2], 0x090A0B0Cu);
                 return ret;
             });
         },
         counting(12, 1), concat({head(0x36, 0x12, 0x34, 10), kFile, {0x00, 0x0C}})},
        {"createContainer",
         [con](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             unsigned short handle = 0;
             const COSAPI_RET ret = k.createContainer(d, c, 0x0001, con.data(), 3, &handle);
             // The reply has a third byte that the command did not ask for. The handle comes from
             // the first two and the extra byte is no error, unlike in the fixed-length replies of
             // openApplication and getFileInfo.
             EXPECT_EQ(handle, 0x0102);
             return ret;
         },
         {0x01, 0x02, 0x03},
         concat({head(0x40, 0, 0, 5), {0x00, 0x01}, con, {0x00, 0x02}})},
        {"openContainer",
         [con](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             unsigned short handle = 0;
             const COSAPI_RET ret = k.openContainer(d, c, 0x0001, con.data(), 3, &handle);
             EXPECT_EQ(handle, 0xA0B0);
             return ret;
         },
         {0xA0, 0xB0},
         concat({head(0x42, 0, 0, 5), {0x00, 0x01}, con, {0x00, 0x02}})},
        {"closeContainer",
         [](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             return k.closeContainer(d, c, 0x0001, 0x0203);
         },
         {},
         {0x80, 0x44, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x02, 0x03}},
        {"deleteContainer",
         [con](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             return k.deleteContainer(d, c, 0x0001, con.data(), 3);
         },
         {},
         concat({head(0x48, 0, 0, 5), {0x00, 0x01}, con})},
        {"getContainerInfo",
         [con](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             _COSAPI_SKF_ContainerInfo info{};
             const COSAPI_RET ret = k.getContainerInfo(d, c, 0x0001, con.data(), 3, &info);
             // The eleven reply bytes split into one byte, two 4-byte big-endian numbers and two
             // more single bytes: 01, then 00 00 01 00 for 256, then 00 00 00 40 for 64, then 01
             // and 00.
             EXPECT_EQ(info.field1, 1);
             EXPECT_EQ(uint32_t{info.field2}, 256u);
             EXPECT_EQ(uint32_t{info.field3}, 64u);
             EXPECT_EQ(info.field4, 1);
             EXPECT_EQ(info.field5, 0);
             return ret;
         },
         {0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x40, 0x01, 0x00},
         concat({head(0x4A, 0, 0, 5), {0x00, 0x01}, con, {0x00, 0x0B}})},
        {"importCertificate",
         [cert](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             // The data length of 1009 is two 16-bit handles, one byte for the argument 1, a
             // 4-byte certificate length and the 1000 certificate bytes. That length is 00 00 03
             // E8.
             return k.importCertificate(d, c, 0x0001, 0x0002, 1, cert.data(), cert.size());
         },
         {},
         concat({head(0x4C, 0, 0, 1009),
                 {0x00, 0x01, 0x00, 0x02, 0x01, 0x00, 0x00, 0x03, 0xE8},
                 cert})},
        {"exportCertificate",
         [](SKFAPI& k, void* d, const _cosDeviceContext* c) {
             // Export carries its argument 2 in the first parameter byte of the header, whereas
             // import puts the matching argument among the data. The reply starts with a 4-byte
             // length, and only that number is handed out here.
             unsigned long length = 0;
             // A size query: the announced length, after the command.
             const COSAPI_RET ret = k.exportCertificate(d, c, 0x0001, 0x0002, 2, nullptr, &length);
             EXPECT_EQ(length, 3u);
             return ret;
         },
         {0x00, 0x00, 0x00, 0x03, 0xC1, 0xC2, 0xC3},
         {0x80, 0x4E, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00}},
    };
}

TEST_P(SKFMemberStoreTest, EveryOperationSendsItsExactBytes) {
    for (const StoreExactCase& c : storeExactCases()) {
        SCOPED_TRACE(c.what);
        // Leaves only the current row's command on record. Without it the count of one below would
        // fail from the second row on.
        script().reset();
        script().push(KeyAnswer::reply(c.reply));
        EXPECT_EQ(c.run(*member, device, &ctx), cosret::OK);
        ASSERT_EQ(apdus().size(), 1u);
        EXPECT_EQ(hexOf(apdus()[0]), hexOf(c.apdu));
    }
}

// The application and file lists turn an empty reply into one zero byte; the container
// list refuses it. Every list command goes out also for a size query.
TEST_P(SKFMemberStoreTest, ListsAndTheirEmptyAnswers) {
    // Two names, each closed by a zero byte, so a full answer is four bytes long.
    const Bytes list{'A', 0, 'B', 0};
    // After the title, a row gives the key's reply, whether a buffer is passed, the capacity going
    // in, the result, the length coming out and the buffer's first byte. An empty reply counts as
    // one byte: a size query turns 7 into 1, and a capacity of 0 is too small for it.
    const HandOutCase nameLists[] = {
        {"empty, size query", {}, false, 7, cosret::OK, 1, 0xEE},
        {"empty, no room", {}, true, 0, cosret::BUFFER_TOO_SMALL, 0, 0xEE},
        {"empty", {}, true, 1, cosret::OK, 1, 0x00},
        {"size query", list, false, 0, cosret::OK, 4, 0xEE},
        {"one byte short", list, true, 3, cosret::BUFFER_TOO_SMALL, 3, 0xEE},
        {"copied", list, true, 8, cosret::OK, 4, 'A'},
    };
    for (const HandOutCase& c : nameLists) {
        expectHandOut(c, [this](unsigned char* out, unsigned long* length) {
            return member->enumApplication(device, &ctx, out, length);
        });
        EXPECT_EQ(sent().at(0), "80 22 00 00 00 00 00");
        expectHandOut(c, [this](unsigned char* out, unsigned long* length) {
            return member->enumFiles(device, &ctx, kStoreApp, out, length);
        });
        // The file list names its application in the two parameter bytes, 12 34, and has no data.
        // The application list above leaves them zero.
        EXPECT_EQ(sent().at(0), "80 34 12 34 00 00 00");
    }
    // A refused reply leaves the caller's length alone: 7 stays 7 and 8 stays 8. The same holds
    // when the buffer is one byte short.
    const HandOutCase containerLists[] = {
        {"empty, size query", {}, false, 7, cosret::RECEIVE_DATA_INVALID, 7, 0xEE},
        {"empty", {}, true, 8, cosret::RECEIVE_DATA_INVALID, 8, 0xEE},
        {"size query", list, false, 0, cosret::OK, 4, 0xEE},
        {"one byte short", list, true, 3, cosret::BUFFER_TOO_SMALL, 3, 0xEE},
        {"copied", list, true, 4, cosret::OK, 4, 'A'},
    };
    for (const HandOutCase& c : containerLists) {
        expectHandOut(c, [this](unsigned char* out, unsigned long* length) {
            return member->enumContainer(device, &ctx, kStoreApp, out, length);
        });
        // The application as data and no Le.
        EXPECT_EQ(sent().at(0), "80 46 00 00 00 00 02 12 34");
    }
}

TEST_P(SKFMemberStoreTest, CertificateExportWithinTheReply) {
    // The prefix announces three bytes and four follow. The last one, FF, is not part of the
    // certificate and must not count towards the length handed out.
    const Bytes three{0x00, 0x00, 0x00, 0x03, 0xC1, 0xC2, 0xC3, 0xFF};
    // The announced length is checked against the bytes that really arrived, even for a size
    // query. A prefix of 00 01 00 00 claims 65,536 bytes with one byte behind it, so it is refused
    // before a caller could allocate by it.
    const HandOutCase cases[] = {
        {"one byte short", three, true, 2, cosret::BUFFER_TOO_SMALL, 2, 0xEE},
        {"copied, tail ignored", three, true, 8, cosret::OK, 3, 0xC1},
        {"no whole prefix", {0x00, 0x00, 0x03}, false, 9, cosret::RECEIVE_DATA_INVALID, 9, 0xEE},
        {"announces more than sent",
         {0x00, 0x00, 0x00, 0x04, 1, 2, 3},
         true,
         8,
         cosret::RECEIVE_DATA_INVALID,
         8,
         0xEE},
        {"size query of a lying prefix",
         {0x00, 0x01, 0x00, 0x00, 1},
         false,
         8,
         cosret::RECEIVE_DATA_INVALID,
         8,
         0xEE},
    };
    for (const HandOutCase& c : cases) {
        expectHandOut(c, [this](unsigned char* out, unsigned long* length) {
            return member->exportCertificate(device, &ctx, 1, 2, 1, out, length);
        });
    }
}

// Fixed and minimum reply lengths: any other leaves the caller's record as it was.
TEST_P(SKFMemberStoreTest, RepliesOfTheWrongLengthAreRefused) {
    const Bytes app = bytesOf("APP");
    const Bytes con = bytesOf("con");
    // Ten bytes is the one accepted length, so both neighbours and an empty reply are tried. The
    // marker in the record shows that nothing was decoded before the length was checked.
    for (size_t n : {0u, 9u, 11u}) {
        _COSAPI_SKF_AppOpenInfo open{};
        open.field32 = 0xDEADBEEF;
        script().push(KeyAnswer::reply(counting(n, 1)));
        EXPECT_EQ(member->openApplication(device, &ctx, app.data(), app.size(), &open),
                  cosret::RECEIVE_DATA_INVALID)
            << n;
        EXPECT_EQ(open.field32, 0xDEADBEEFu) << n;
    }
    // One byte less and one byte more than the twelve that three 32-bit words need.
    for (size_t n : {11u, 13u}) {
        _COSAPI_SKF_FileInfo info{{7, 7, 7}};
        script().push(KeyAnswer::reply(counting(n, 1)));
        EXPECT_EQ(member->getFileInfo(device, &ctx, kStoreApp, kFile.data(), kFile.size(), &info),
                  cosret::RECEIVE_DATA_INVALID)
            << n;
        EXPECT_EQ(info.values[0], 7u) << n;
    }
    for (size_t n : {0u, 1u}) {
        unsigned short handle = 0x7777;
        // Two replies per round, because createContainer takes the first and openContainer the
        // second. Both need at least two bytes for a handle.
        script().push({KeyAnswer::reply(counting(n, 1)), KeyAnswer::reply(counting(n, 1))});
        EXPECT_EQ(member->createContainer(device, &ctx, kStoreApp, con.data(), 3, &handle),
                  cosret::RECEIVE_DATA_INVALID);
        EXPECT_EQ(member->openContainer(device, &ctx, kStoreApp, con.data(), 3, &handle),
                  cosret::RECEIVE_DATA_INVALID);
        EXPECT_EQ(handle, 0x7777) << n;
    }
    _COSAPI_SKF_ContainerInfo info{};
    info.field2 = 0xDEADBEEF;
    // One byte short of the eleven that the record needs.
    script().push(KeyAnswer::reply(counting(10, 1)));
    EXPECT_EQ(member->getContainerInfo(device, &ctx, kStoreApp, con.data(), 3, &info),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(uint32_t{info.field2}, 0xDEADBEEFu);
    // The key's refusals come back as their codes, the record untouched.
    script().push({KeyAnswer::status(0x6A89), KeyAnswer::reply(counting(10), 0x6A8B)});
    Struct_cosAPPLICATIONINFO record{};
    EXPECT_EQ(member->createApplication(device, &ctx, &record), cosret::APP_EXISTS);
    _COSAPI_SKF_AppOpenInfo open{};
    // The refusal 0x6A8B arrives together with ten data bytes, a length that would otherwise be
    // accepted. The marker must survive, so the status has to be judged before the data is
    // decoded.
    open.word2 = 0x7777;
    EXPECT_EQ(member->openApplication(device, &ctx, app.data(), app.size(), &open),
              cosret::APP_NOT_FOUND);
    EXPECT_EQ(open.word2, 0x7777);
}

// A read chunk of kFile: application, offset, chunk length, name length, name, Le.
Bytes readChunk(unsigned long offset, unsigned long chunk, unsigned long le) {
    // The eight bytes besides the name are four 16-bit fields: application, offset, chunk length
    // and name length. With the ten bytes of kFile the data length is 18.
    return concat({head(0x38, 0, 0, 8 + kFile.size()), be16(kStoreApp), be16(offset), be16(chunk),
                   be16(kFile.size()), kFile, be16(le)});
}

TEST_P(SKFMemberStoreTest, ReadChunksCarryOffsetLengthAndTheWholeSizeAsLe) {
    const Bytes file = counting(10000, 0x30);
    // A read is cut into pieces of at most 4096 bytes, so 10,000 leaves 1808 for the third. Each
    // queued reply has exactly the length of its piece, since any other length would end the read.
    const unsigned long lengths[] = {4096, 4096, 1808};
    unsigned long at = 0;
    for (unsigned long chunk : lengths) {
        script().push(KeyAnswer::reply(Bytes(file.begin() + at, file.begin() + at + chunk)));
        at += chunk;
    }
    // Two bytes more than the read asks for, to show that nothing is written behind the data.
    Bytes out(10002, 0xEE);
    ASSERT_EQ(read(100, 10000, out), cosret::OK);
    // The offset moves on by 4096 from 100 to 4196 and 8292. Le stays at the whole 10,000 in all
    // three commands and does not shrink to the chunk.
    const std::vector<Bytes> expected = {readChunk(100, 4096, 10000), readChunk(4196, 4096, 10000),
                                         readChunk(8292, 1808, 10000)};
    EXPECT_EQ(apdus(), expected);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 10000), file);
    EXPECT_EQ(out[10000], 0xEE);
}

// A chunk reply shorter or longer than its chunk ends the read: no gap of stale bytes
// passes for file data. What earlier chunks brought stays.
TEST_P(SKFMemberStoreTest, AChunkReplyOfAnotherLengthEndsTheRead) {
    // The second chunk should bring 4096 bytes: 1808 is too few, and 4097 is one too many.
    for (size_t second : {1808u, 4097u}) {
        SCOPED_TRACE(second);
        script().reset();
        // A full chunk is ready for a third request, so a read that wrongly went on would succeed.
        // The request count and the untouched byte at 8192 would then give it away.
        script().setDefault(KeyAnswer::reply(Bytes(4096, 3)));
        script().push({KeyAnswer::reply(Bytes(4096, 1)), KeyAnswer::reply(Bytes(second, 2))});
        Bytes out(12288, 0xEE);
        EXPECT_EQ(read(0, 12288, out), cosret::RECEIVE_DATA_INVALID);
        EXPECT_EQ(script().requestCount(), 2u);
        EXPECT_EQ(out[4095], 1);
        // Still the filler: a reply of the wrong length is dropped whole, not copied as far as it
        // goes.
        EXPECT_EQ(out[4096], 0xEE);
        EXPECT_EQ(out[8192], 0xEE);
    }
    // A refused chunk ends the read with the key's code.
    script().reset();
    script().push({KeyAnswer::reply(Bytes(4096, 1)), KeyAnswer::status(0x6A82)});
    Bytes out(8192);
    EXPECT_EQ(read(0, 8192, out), cosret::FILE_NOT_FOUND);
}

TEST_P(SKFMemberStoreTest, ReadSizeChecksLeaveTheCapacityAndSendNothing) {
    struct Case {
        const char* what;
        unsigned long offset;
        unsigned long size;
        bool buffer;
        unsigned long room;
        COSAPI_RET result;
        unsigned long roomAfter;
    };
    // Capacity is compared before the buffer pointer matters, so a size query with 9 for 10 bytes
    // is refused too. An accepted size query replaces the capacity with the size, 16 becoming 10
    // or 0, while a zero-byte read into a real buffer leaves 16 as it was.
    const Case cases[] = {
        {"size query, too little room", 0, 10, false, 9, cosret::BUFFER_TOO_SMALL, 9},
        {"too little room", 0, 10, true, 9, cosret::BUFFER_TOO_SMALL, 9},
        {"size query", 0, 10, false, 16, cosret::OK, 10},
        {"size query of nothing", 0, 0, false, 16, cosret::OK, 0},
        {"nothing to read", 0, 0, true, 16, cosret::OK, 16},
        // The offset field holds 16 bits: 62000 + 4096 would come out as 560.
        {"past 64 KiB", 62000, 8192, true, 9000, cosret::DATA_LEN_ERROR, 9000},
        {"starting past 64 KiB", 0x10000, 1, true, 16, cosret::DATA_LEN_ERROR, 16},
    };
    Bytes out(9000, 0xEE);
    for (const Case& c : cases) {
        unsigned long room = c.room;
        EXPECT_EQ(member->readFile(device, &ctx, kStoreApp, c.offset, c.size, kFile.data(),
                                   kFile.size(), c.buffer ? out.data() : nullptr, &room),
                  c.result)
            << c.what;
        EXPECT_EQ(room, c.roomAfter) << c.what;
    }
    // The rows share one buffer, so the filler in its first byte shows that no row wrote there.
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(script().requestCount(), 0u);
}

// A write chunk: application, offset, name length, name, chunk length, the data.
TEST_P(SKFMemberStoreTest, WriteChunksLeaveRoomForTheName) {
    const Bytes name = bytesOf("abcdef");
    const Bytes data = counting(10000, 0x11);
    script().setDefault(KeyAnswer::reply());
    ASSERT_EQ(member->writeFile(device, &ctx, kStoreApp, 0x0200, name.data(), name.size(),
                                data.data(), data.size()),
              cosret::OK);
    const std::vector<Bytes> sentApdus = apdus();
    ASSERT_EQ(sentApdus.size(), 3u);
    // A full command holds 4094 data bytes. Four 16-bit fields and the six-byte name take 14 of
    // them, which leaves 4080 for file data and 1840 for the third command.
    const unsigned long chunks[] = {4080, 4080, 1840};
    unsigned long at = 0;
    for (size_t i = 0; i < 3; ++i) {
        const Bytes part(data.begin() + at, data.begin() + at + chunks[i]);
        // Each offset is the start plus the bytes already written: 0x0200, then 0x11F0 after 4080
        // bytes, then 0x21E0 after 8160.
        const Bytes expected = concat({head(0x3A, 0, 0, 14 + chunks[i]), be16(kStoreApp),
                                       be16(0x0200 + at), be16(6), name, be16(chunks[i]), part});
        EXPECT_EQ(hexOf(sentApdus[i]), hexOf(expected)) << i;
        at += chunks[i];
    }
    // A full chunk's data is 4094 bytes whatever the name.
    EXPECT_EQ(sentApdus[0].size(), 7u + 4094u);
    // A refused chunk ends the write.
    script().reset();
    // The data needs three commands, so a count of two shows that the third is not sent after the
    // refusal of the second.
    script().push({KeyAnswer::reply(), KeyAnswer::status(0x6A84)});
    EXPECT_EQ(member->writeFile(device, &ctx, kStoreApp, 0, name.data(), name.size(), data.data(),
                                data.size()),
              cosret::DEV_STORAGE_FULL);
    EXPECT_EQ(script().requestCount(), 2u);
}

TEST_P(SKFMemberStoreTest, ArgumentRefusalsSendNothing) {
    const Bytes big(0x10000, 'n');
    const Bytes data(16, 1);
    const unsigned char* n = kFile.data();
    unsigned long room = 100;
    Bytes out(100);
    unsigned short handle = 0;
    _COSAPI_SKF_AppOpenInfo open{};
    _COSAPI_SKF_FileInfo fileInfo{};
    _COSAPI_SKF_ContainerInfo conInfo{};
    SKFAPI& k = *member;
    struct Case {
        const char* what;
        std::function<COSAPI_RET()> run;
        COSAPI_RET expected;
    };
    const COSAPI_RET bad = cosret::ARGUMENTBAD;
    const COSAPI_RET len = cosret::DATA_LEN_ERROR;
    // The lambdas capture by reference, so room, handle and the script looked at after the loop
    // are the ones these calls worked on. In the row past 64 KiB the start 0xFFF8 still fits the
    // offset field, but 16 more bytes end at 0x10008.
    const std::vector<Case> cases = {
        {"app record", [&] { return k.createApplication(device, &ctx, nullptr); }, bad},
        {"app list length", [&] { return k.enumApplication(device, &ctx, out.data(), nullptr); },
         bad},
        {"delete app empty", [&] { return k.deleteApplication(device, &ctx, n, 0); }, bad},
        {"delete app null", [&] { return k.deleteApplication(device, &ctx, nullptr, 3); }, bad},
        {"open app record", [&] { return k.openApplication(device, &ctx, n, 3, nullptr); }, bad},
        {"open app name", [&] { return k.openApplication(device, &ctx, nullptr, 3, &open); }, bad},
        {"file attr", [&] { return k.createFile(device, &ctx, kStoreApp, nullptr); }, bad},
        {"delete file empty", [&] { return k.deleteFile(device, &ctx, kStoreApp, n, 0); }, bad},
        {"delete file null", [&] { return k.deleteFile(device, &ctx, kStoreApp, nullptr, 3); },
         bad},
        {"file list length", [&] { return k.enumFiles(device, &ctx, kStoreApp, nullptr, nullptr); },
         bad},
        {"file info empty", [&] { return k.getFileInfo(device, &ctx, kStoreApp, n, 0, &fileInfo); },
         bad},
        {"file info record", [&] { return k.getFileInfo(device, &ctx, kStoreApp, n, 3, nullptr); },
         bad},
        {"file info name",
         [&] { return k.getFileInfo(device, &ctx, kStoreApp, nullptr, 3, &fileInfo); }, bad},
        {"read capacity",
         [&] { return k.readFile(device, &ctx, kStoreApp, 0, 8, n, 3, out.data(), nullptr); }, bad},
        {"read name",
         [&] { return k.readFile(device, &ctx, kStoreApp, 0, 8, nullptr, 3, out.data(), &room); },
         bad},
        {"read empty name",
         [&] { return k.readFile(device, &ctx, kStoreApp, 0, 8, n, 0, out.data(), &room); }, bad},
        // 65,536 bytes of name would go as a length field of 0 and no name.
        {"read name 65536",
         [&] {
             return k.readFile(device, &ctx, kStoreApp, 0, 8, big.data(), 0x10000, out.data(),
                               &room);
         },
         len},
        {"read name 65528",
         [&] {
             // With the eight bytes of fixed fields this name makes 65,536 data bytes, which a
             // 16-bit length field would carry as 0.
             return k.readFile(device, &ctx, kStoreApp, 0, 8, big.data(), 65528, out.data(), &room);
         },
         len},
        {"write data", [&] { return k.writeFile(device, &ctx, kStoreApp, 0, n, 3, nullptr, 16); },
         bad},
        {"write name",
         [&] { return k.writeFile(device, &ctx, kStoreApp, 0, nullptr, 3, data.data(), 16); }, bad},
        {"write nothing",
         [&] { return k.writeFile(device, &ctx, kStoreApp, 0, n, 3, data.data(), 0); }, bad},
        {"write name 65536",
         [&] {
             // The write reports this length as a bad argument, while the read above reports a
             // length error for the same name. Cut to 16 bits, 65,536 is 0, and an empty name is a
             // bad argument as well.
             return k.writeFile(device, &ctx, kStoreApp, 0, big.data(), 0x10000, data.data(), 16);
         },
         bad},
        // No room left for data in a command.
        {"write name 4086",
         [&] { return k.writeFile(device, &ctx, kStoreApp, 0, big.data(), 4086, data.data(), 16); },
         len},
        {"write name 65542",
         [&] {
             // Cut to 16 bits this length is 6, which would pass for a short, valid name. The full
             // value has to be checked.
             return k.writeFile(device, &ctx, kStoreApp, 0, big.data(), 0x10006, data.data(), 16);
         },
         len},
        {"write past 64 KiB",
         [&] { return k.writeFile(device, &ctx, kStoreApp, 0xFFF8, n, 3, data.data(), 16); }, len},
        {"container name 0",
         [&] { return k.createContainer(device, &ctx, kStoreApp, n, 0, &handle); }, bad},
        {"container name 65",
         [&] { return k.createContainer(device, &ctx, kStoreApp, big.data(), 65, &handle); }, bad},
        {"container null",
         [&] { return k.openContainer(device, &ctx, kStoreApp, nullptr, 3, &handle); }, bad},
        {"container handle",
         [&] { return k.openContainer(device, &ctx, kStoreApp, n, 3, nullptr); }, bad},
        {"container list length",
         [&] { return k.enumContainer(device, &ctx, kStoreApp, out.data(), nullptr); }, bad},
        {"delete container 65",
         [&] { return k.deleteContainer(device, &ctx, kStoreApp, big.data(), 65); }, bad},
        {"container info record",
         [&] { return k.getContainerInfo(device, &ctx, kStoreApp, n, 3, nullptr); }, bad},
        {"container info name",
         [&] { return k.getContainerInfo(device, &ctx, kStoreApp, nullptr, 3, &conInfo); }, bad},
        {"certificate empty",
         [&] { return k.importCertificate(device, &ctx, kStoreApp, 2, 1, data.data(), 0); }, bad},
        {"certificate null",
         [&] { return k.importCertificate(device, &ctx, kStoreApp, 2, 1, nullptr, 16); }, bad},
        {"export length",
         [&] { return k.exportCertificate(device, &ctx, kStoreApp, 2, 1, out.data(), nullptr); },
         bad},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.expected) << c.what;
    }
    EXPECT_EQ(room, 100u);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(script().requestCount(), 0u);
    // Names at the limits still go: 64 bytes of container name, 4085 bytes of file name
    // with one data byte a command, and an empty application name.
    script().setDefault(KeyAnswer::reply({0x00, 0x05}));
    // The two bytes of the default reply serve as the container handle, which createContainer
    // insists on. The writes below succeed with the same reply.
    EXPECT_EQ(k.createContainer(device, &ctx, kStoreApp, big.data(), 64, &handle), cosret::OK);
    EXPECT_EQ(k.createContainer(device, &ctx, kStoreApp, big.data(), 1, &handle), cosret::OK);
    EXPECT_EQ(k.writeFile(device, &ctx, kStoreApp, 0, big.data(), 4085, data.data(), 2),
              cosret::OK);
    // Two for the containers and two for the write: 4085 name bytes and eight bytes of fields
    // leave one byte of the 4094 for data, so two data bytes need two commands.
    EXPECT_EQ(script().requestCount(), 4u);
    // Queued ahead of the default, whose two bytes openApplication would refuse because it needs
    // ten.
    script().push(KeyAnswer::reply(counting(10)));
    // A null name is accepted here because its length is zero, whereas deleteApplication refuses
    // an empty name. The command still carries the zero data length, 00 00, before the Le of 00
    // 0A.
    EXPECT_EQ(k.openApplication(device, &ctx, nullptr, 0, &open), cosret::OK);
    EXPECT_EQ(sent().back(), "80 26 00 00 00 00 00 00 0A");
}

TEST_P(SKFMemberStoreTest, WithoutTransportTheTransportIsCheckedFirst) {
    // Built without a transport. The calls below pass null pointers, zero lengths and out-of-range
    // offsets wherever the method takes such arguments, so a method that checked its arguments
    // first would return another code than BASEAPI_INVALID.
    std::unique_ptr<SKFAPI> bare = GetParam().make(transports, false);
    SKFAPI& k = *bare;
    const COSAPI_RET none = cosret::BASEAPI_INVALID;
    EXPECT_EQ(k.createApplication(device, &ctx, nullptr), none);
    EXPECT_EQ(k.enumApplication(device, &ctx, nullptr, nullptr), none);
    EXPECT_EQ(k.deleteApplication(device, &ctx, nullptr, 0), none);
    EXPECT_EQ(k.openApplication(device, &ctx, nullptr, 0, nullptr), none);
    EXPECT_EQ(k.closeApplication(device, &ctx, 1), none);
    EXPECT_EQ(k.createFile(device, &ctx, 1, nullptr), none);
    EXPECT_EQ(k.deleteFile(device, &ctx, 1, nullptr, 0), none);
    EXPECT_EQ(k.enumFiles(device, &ctx, 1, nullptr, nullptr), none);
    EXPECT_EQ(k.getFileInfo(device, &ctx, 1, nullptr, 0, nullptr), none);
    // The offset ~0ul lies far past the 64 KiB limit, so the range check must wait for the
    // transport check as well.
    EXPECT_EQ(k.readFile(device, &ctx, 1, ~0ul, 1, nullptr, 0, nullptr, nullptr), none);
    EXPECT_EQ(k.writeFile(device, &ctx, 1, ~0ul, nullptr, 0, nullptr, 0), none);
    EXPECT_EQ(k.createContainer(device, &ctx, 1, nullptr, 0, nullptr), none);
    EXPECT_EQ(k.openContainer(device, &ctx, 1, nullptr, 0, nullptr), none);
    EXPECT_EQ(k.closeContainer(device, &ctx, 1, 2), none);
    EXPECT_EQ(k.enumContainer(device, &ctx, 1, nullptr, nullptr), none);
    EXPECT_EQ(k.deleteContainer(device, &ctx, 1, nullptr, 0), none);
    EXPECT_EQ(k.getContainerInfo(device, &ctx, 1, nullptr, 0, nullptr), none);
    EXPECT_EQ(k.importCertificate(device, &ctx, 1, 2, 1, nullptr, 0), none);
    EXPECT_EQ(k.exportCertificate(device, &ctx, 1, 2, 1, nullptr, nullptr), none);
    EXPECT_EQ(script().requestCount(), 0u);
}

// Creates the whole suite once per key class. The class name ends each test's title, as in
// Members/SKFMemberStoreTest.ListsAndTheirEmptyAnswers/Serial, so a failure names the class and a
// filter can pick one out.
INSTANTIATE_TEST_SUITE_P(Members, SKFMemberStoreTest, ::testing::ValuesIn(storeMembers()),
                         [](const ::testing::TestParamInfo<StoreMember>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
