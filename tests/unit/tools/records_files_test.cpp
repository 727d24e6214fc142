/*
 * Checks the tools' helpers for fingerprint records, block padding, whole files, the file cipher,
 * time stamps and paths. Several of them share one way of returning data, which the tests go
 * through step by step: a null buffer asks for the size, a short one gives BUFFER_TOO_SMALL
 * together with the size needed, and a sufficient one gets the data and its length. Files are made
 * in temporary directories, and the directory tests also run with a temporary working directory.
 * Arrays from the new... functions are handed back to the matching free... function with the same
 * count.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/unit/tools/ToolsTestSupport.h"
#include "tools/common/TestUtil.h"

namespace {

using namespace trftools;
using toolstest::fileBytes;
using toolstest::printed;
using toolstest::putFile;
using toolstest::TempDir;
namespace fs = std::filesystem;

// Builds a record that names a slot by number and carries no bytes; the braces zero the other
// fields.
_COSAPI_FPRecord fileSlot(uint64_t index) {
    _COSAPI_FPRecord record{};
    record.type = COSAPI_FPRECORD_INDEX;
    record.index = index;
    return record;
}

// The record points into the vector without copying it, so the vector must outlive the record and
// must not be resized meanwhile.
_COSAPI_FPRecord data(std::vector<uint8_t>& bytes) {
    _COSAPI_FPRecord record{};
    record.type = COSAPI_FPRECORD_DATA;
    record.data = bytes.data();
    record.length = bytes.size();
    return record;
}

TEST(ToolsRecords, IdenticalRecords) {
    std::vector<uint8_t> x = {1, 2, 3};
    std::vector<uint8_t> y = {1, 2, 3};
    std::vector<uint8_t> z = {1, 2, 4};
    std::vector<uint8_t> shorter = {1, 2};
    const _COSAPI_FPRecord a = fileSlot(3), b = fileSlot(3), c = fileSlot(4);
    // x and y hold equal bytes at different addresses, so a match between dx and dy shows that
    // contents are compared and not pointers.
    const _COSAPI_FPRecord dx = data(x), dy = data(y), dz = data(z), ds = data(shorter);
    _COSAPI_FPRecord empty{};
    EXPECT_EQ(isFPRecordsIdentical(&a, &b), 0u);
    EXPECT_EQ(isFPRecordsIdentical(&a, &c), cosret::IN_DATA_INVALID);
    EXPECT_EQ(isFPRecordsIdentical(&dx, &dy), 0u);
    EXPECT_EQ(isFPRecordsIdentical(&dx, &dz), cosret::IN_DATA_INVALID);
    EXPECT_EQ(isFPRecordsIdentical(&dx, &ds), cosret::IN_DATA_INVALID);
    // IN_DATA_INVALID means that two comparable records differ. ARGUMENTBAD means that they cannot
    // be compared: the kinds differ, both are empty, or a pointer is null.
    EXPECT_EQ(isFPRecordsIdentical(&a, &dx), cosret::ARGUMENTBAD);
    EXPECT_EQ(isFPRecordsIdentical(&empty, &empty), cosret::ARGUMENTBAD);
    EXPECT_EQ(isFPRecordsIdentical(nullptr, &a), cosret::ARGUMENTBAD);
}

TEST(ToolsRecords, DifferencesWithAShortCapacity) {
    // Slots 1, 3 and 5 of `a` are missing from `b`. Slot 9 exists only in `b` and is not reported,
    // since the difference goes one way.
    const _COSAPI_FPRecord a[] = {fileSlot(1), fileSlot(2), fileSlot(3), fileSlot(4), fileSlot(5)};
    const _COSAPI_FPRecord b[] = {fileSlot(2), fileSlot(9), fileSlot(4)};
    _COSAPI_FPRecord* out = newFPRecords(3);
    ASSERT_NE(out, nullptr);
    // The array has room for three records but two are announced, so a write beyond the announced
    // capacity would show up in out[2].
    size_t count = 2;
    EXPECT_EQ(findDiff(a, 5, b, 3, out, &count), cosret::BUFFER_TOO_SMALL);
    // The count comes back as the full number of differences, although just the first two were
    // stored.
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(out[0].index, 1u);
    EXPECT_EQ(out[1].index, 3u);
    EXPECT_EQ(out[2].type, COSAPI_FPRECORD_EMPTY);

    count = 3;
    EXPECT_EQ(findDiff(a, 5, b, 3, out, &count), 0u);
    EXPECT_EQ(out[2].index, 5u);
    // With a null output the call only counts, so the incoming capacity of 0 is no error.
    count = 0;
    EXPECT_EQ(findDiff(a, 5, b, 3, nullptr, &count), 0u);
    EXPECT_EQ(count, 3u);
    // The old 7 must be replaced by 0, as an empty first list has no differences. Nothing is
    // stored, so the array's real size of 3 does not matter.
    count = 7;
    EXPECT_EQ(findDiff(a, 0, b, 3, out, &count), 0u);
    EXPECT_EQ(count, 0u);
    // A null second list is accepted at length 0, and then all five records differ; at length 1 it
    // is refused. The first list may not be null even at length 0.
    EXPECT_EQ(findDiff(a, 5, nullptr, 0, nullptr, &count), 0u);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(findDiff(a, 5, nullptr, 1, nullptr, &count), cosret::ARGUMENTBAD);
    EXPECT_EQ(findDiff(nullptr, 0, b, 3, nullptr, &count), cosret::ARGUMENTBAD);
    EXPECT_EQ(findDiff(a, 5, b, 3, nullptr, nullptr), cosret::ARGUMENTBAD);
    freeFPRecords(out, 3);
}

TEST(ToolsRecords, DataDifferencesAreDeepCopies) {
    std::vector<uint8_t> x = {1, 2, 3}, y = {4, 5};
    const _COSAPI_FPRecord a[] = {data(x), data(y)};
    const _COSAPI_FPRecord b[] = {data(x)};
    _COSAPI_FPRecord* out = newFPRecords(1);
    size_t count = 1;
    ASSERT_EQ(findDiff(a, 2, b, 1, out, &count), 0u);
    ASSERT_EQ(out[0].length, 2u);
    // The result has bytes of its own, so it does not depend on y staying alive.
    EXPECT_NE(out[0].data, y.data());
    EXPECT_EQ(out[0].data[1], 5);
    freeFPRecords(out, 1);
}

TEST(ToolsRecords, ArraysStartInitialised) {
    _COSAPI_EnrollFPMessage* messages = newEnrollFPMessage(2);
    _COSAPI_VerifyFPResult* results = newVerifyFPResult(2);
    ASSERT_NE(messages, nullptr);
    ASSERT_NE(results, nullptr);
    // The second element is examined to show that the whole array is initialised and not just its
    // start.
    EXPECT_EQ(messages[1].count, 0u);
    EXPECT_EQ(messages[1].target.type, COSAPI_FPRECORD_EMPTY);
    EXPECT_EQ(results[1].record.type, COSAPI_FPRECORD_EMPTY);
    freeEnrollFPMessage(messages, 2);
    freeVerifyFPResult(results, 2);
    // A null array is accepted whatever the count says.
    freeFPRecords(nullptr, 3);
}

// An input length, a block size and the padded length expected. Data that already fills its last
// block gains a whole extra one: 16 becomes 32, and 0 becomes 16.
struct PadCase {
    size_t length;
    size_t block;
    size_t padded;
};

TEST(ToolsPadding, PadsToWholeBlocks) {
    const PadCase cases[] = {{16, 16, 32}, {0, 16, 16}, {15, 16, 16}, {17, 16, 32}, {5, 8, 8}};
    for (const PadCase& c : cases) {
        std::vector<uint8_t> in(c.length, 0xA5);
        // data() of a vector without storage may be null, and paddingData refuses a null input
        // even when the length is 0.
        in.reserve(1);  // a buffer even when empty
        size_t length = 0;
        ASSERT_EQ(paddingData(in.data(), in.size(), c.block, nullptr, &length), 0u);
        EXPECT_EQ(length, c.padded);
        std::vector<uint8_t> out(c.padded);
        // One byte too few; the failed call must then put the needed size into length, which the
        // next call uses as its capacity.
        length = c.padded - 1;
        EXPECT_EQ(paddingData(in.data(), in.size(), c.block, out.data(), &length),
                  cosret::BUFFER_TOO_SMALL);
        EXPECT_EQ(length, c.padded);
        ASSERT_EQ(paddingData(in.data(), in.size(), c.block, out.data(), &length), 0u);
        // Each added byte holds the number of bytes added: 17 bytes in blocks of 16 grow to 32, so
        // the pad value is 15.
        const uint8_t pad = static_cast<uint8_t>(c.padded - c.length);
        for (size_t i = 0; i < c.padded; ++i) {
            EXPECT_EQ(out[i], i < c.length ? 0xA5 : pad) << i;
        }
        size_t back = out.size();
        // Input and output are the same buffer, so the padding must also come off in place.
        ASSERT_EQ(depaddingData(out.data(), out.size(), c.block, out.data(), &back), 0u);
        EXPECT_EQ(back, c.length);
    }
    size_t length = 0;
    EXPECT_EQ(paddingData(nullptr, 0, 16, nullptr, &length), cosret::ARGUMENTBAD);
    const uint8_t one = 1;
    EXPECT_EQ(paddingData(&one, 1, 0, nullptr, &length), cosret::ARGUMENTBAD);
}

TEST(ToolsPadding, RemovesPaddingAndRefusesBadPadding) {
    // 300 is not a multiple of 16, which shows that the total length is not checked against the
    // block size. The last byte says 16, so 300 - 16 = 284 bytes remain.
    std::vector<uint8_t> in(300, 0x33);
    std::fill(in.end() - 16, in.end(), 16);
    size_t length = 0;
    ASSERT_EQ(depaddingData(in.data(), in.size(), 16, nullptr, &length), 0u);
    EXPECT_EQ(length, 284u);
    std::vector<uint8_t> out(283);
    length = out.size();
    EXPECT_EQ(depaddingData(in.data(), in.size(), 16, out.data(), &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 284u);

    struct Bad {
        std::vector<uint8_t> bytes;
        size_t block;
    };
    const Bad bad[] = {
        {{1, 2, 0}, 16},     // a last byte of 0
        {{1, 2, 17}, 16},    // more than a block
        {{3, 3}, 16},        // more than the data
        {{9, 4, 3, 3}, 16},  // a padding byte that differs
        {{2, 2}, 1},         // more than the block of 1
    };
    for (const Bad& b : bad) {
        length = 8;
        EXPECT_EQ(depaddingData(b.bytes.data(), b.bytes.size(), b.block, nullptr, &length),
                  cosret::IN_DATA_INVALID)
            << b.bytes.size();
    }
    const uint8_t lone = 1;  // an empty input before it
    // A usable pointer with length 0 counts as bad data, whereas a null pointer counts as a bad
    // argument.
    EXPECT_EQ(depaddingData(&lone, 0, 16, nullptr, &length), cosret::IN_DATA_INVALID);
    EXPECT_EQ(depaddingData(nullptr, 4, 16, nullptr, &length), cosret::ARGUMENTBAD);
}

TEST(ToolsFiles, WholeFileReadsAndWrites) {
    TempDir dir;
    const std::string path = dir.file("data.bin");
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
    ASSERT_EQ(writeFile(path.c_str(), bytes.data(), bytes.size()), 0u);
    size_t length = 0;
    ASSERT_EQ(readFile(path.c_str(), nullptr, &length), 0u);
    EXPECT_EQ(length, 5u);
    std::vector<uint8_t> back(4);
    length = back.size();
    EXPECT_EQ(readFile(path.c_str(), back.data(), &length), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 5u);
    // The buffer is now larger than the file: length must drop from 8 to the 5 bytes read, and
    // only those are compared.
    back.resize(8);
    length = back.size();
    ASSERT_EQ(readFile(path.c_str(), back.data(), &length), 0u);
    EXPECT_EQ(length, 5u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.begin()));

    EXPECT_EQ(readFile(dir.file("missing").c_str(), nullptr, &length), cosret::ARGUMENTBAD);
    EXPECT_EQ(readFile(nullptr, nullptr, &length), cosret::ARGUMENTBAD);
    // The writer does not create missing parent directories.
    EXPECT_EQ(writeFile(dir.file("no/such/dir").c_str(), bytes.data(), 5), cosret::ARGUMENTBAD);
}

TEST(ToolsFiles, WholeFileReadsAreBounded) {
    TempDir dir;
    const std::string path = dir.file("huge.bin");
    putFile(path, {});
    // truncate extends the file without writing data, so the size limit can be tested cheaply.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kMaxWholeFileSize) + 1), 0);
    size_t length = 0;
    EXPECT_EQ(readFile(path.c_str(), nullptr, &length), cosret::FILE_SIZE_OVERFLOW);
    EXPECT_EQ(length, 0u);
    // Enciphering is bound by the same limit as reading.
    EXPECT_EQ(encryptFile(path.c_str(), dir.file("out").c_str()), cosret::FILE_SIZE_OVERFLOW);
    // The limit itself is still allowed; one byte more is not. The null buffer spares the test an
    // allocation of that size.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kMaxWholeFileSize)), 0);
    EXPECT_EQ(readFile(path.c_str(), nullptr, &length), 0u);
    EXPECT_EQ(length, kMaxWholeFileSize);
}

TEST(ToolsFiles, ShortReadsAndWritesAreReported) {
    int fds[2];
    // A pipe cannot be positioned, so the size of its contents cannot be found by seeking.
    ASSERT_EQ(pipe(fds), 0);
    FILE* pipeEnd = fdopen(fds[0], "rb");
    size_t length = 0;
    EXPECT_EQ(readFileData(pipeEnd, nullptr, &length), cosret::FILE_NOT_FOUND);
    // fclose also closes fds[0], which leaves only the writing end to close by hand.
    fclose(pipeEnd);
    close(fds[1]);

    // On Linux a write to /dev/full fails as if the disk were full.
    FILE* full = fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without buffering the failure appears in the write itself; otherwise it could stay hidden
    // until the stream is flushed.
    setvbuf(full, nullptr, _IONBF, 0);
    const uint8_t bytes[8] = {};
    EXPECT_EQ(writeFileData(full, bytes, sizeof(bytes)), cosret::FILE_NOT_FOUND);
    // Writing nothing succeeds even on this device.
    EXPECT_EQ(writeFileData(full, bytes, 0), 0u);
    fclose(full);
    EXPECT_EQ(writeFileData(nullptr, bytes, 1), cosret::ARGUMENTBAD);
    EXPECT_EQ(readFileData(nullptr, nullptr, &length), cosret::ARGUMENTBAD);
}

TEST(ToolsFiles, CipherRoundTripInPlace) {
    TempDir dir;
    // The sizes lie around the 16-byte block: below it, one short of it, exactly on it, and many
    // blocks with a rest.
    for (const size_t size : {size_t{1}, size_t{15}, size_t{16}, size_t{1000}}) {
        std::vector<uint8_t> plain(size);
        for (size_t i = 0; i < size; ++i) {
            plain[i] = static_cast<uint8_t>(i * 13 + 1);
        }
        const std::string path = dir.file("file.bin");
        putFile(path, plain);
        // Source and target are the same path, so the whole input must be read before the file is
        // rewritten.
        ASSERT_EQ(encryptFile(path.c_str(), path.c_str()), 0u) << size;
        const std::vector<uint8_t> enciphered = fileBytes(path);
        // Padding adds 1 to 16 bytes: 1 and 15 give 16, 16 gives 32, and 1000 gives 63 * 16 =
        // 1008.
        EXPECT_EQ(enciphered.size(), (size / 16 + 1) * 16);
        if (size > 0) {
            EXPECT_NE(std::vector<uint8_t>(enciphered.begin(), enciphered.begin() + size), plain);
        }
        // The same plain bytes under other names must give the same result, so it depends neither
        // on the path nor on working in place.
        putFile(dir.file("again.bin"), plain);
        ASSERT_EQ(encryptFile(dir.file("again.bin").c_str(), dir.file("again.enc").c_str()), 0u);
        EXPECT_EQ(fileBytes(dir.file("again.enc")), enciphered);
        ASSERT_EQ(decryptFile(path.c_str(), path.c_str()), 0u);
        EXPECT_EQ(fileBytes(path), plain);
    }
    EXPECT_EQ(encryptFile(dir.file("missing").c_str(), dir.file("out").c_str()),
              cosret::ARGUMENTBAD);
    // The cipher takes no empty input; the file stays as it was.
    const std::string empty = dir.file("empty.bin");
    putFile(empty, {});
    EXPECT_EQ(encryptFile(empty.c_str(), empty.c_str()), cosret::ARGUMENTBAD);
    EXPECT_TRUE(fileBytes(empty).empty());
}

TEST(ToolsFiles, AFailedDecipheringLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string path = dir.file("not-enciphered.bin");
    // Neither 40 nor the 33 used below is a multiple of 16, so these bytes cannot be whole cipher
    // blocks.
    const std::vector<uint8_t> bytes(40, 0x5A);
    putFile(path, bytes);
    EXPECT_EQ(decryptFile(path.c_str(), path.c_str()), cosret::CRYPTO_FAIL);
    // The target is also the source, so it must not be opened for writing until deciphering has
    // succeeded.
    EXPECT_EQ(fileBytes(path), bytes);
    putFile(path, std::vector<uint8_t>(33, 0));
    EXPECT_EQ(decryptFile(path.c_str(), path.c_str()), cosret::CRYPTO_FAIL);
    EXPECT_EQ(decryptFile(nullptr, path.c_str()), cosret::ARGUMENTBAD);
}

TEST(ToolsTime, Stamps) {
    char text[kTimeTextSize];
    EXPECT_EQ(test_util_get_time(text, sizeof(text)), text);
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3})")))
        << text;
    test_util_get_time_ex(text, sizeof(text));
    // 14 digits of date and time followed by 3 of milliseconds; the variant below leaves the
    // milliseconds out.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{17})"))) << text;
    test_util_get_time_ex_without_ms(text, sizeof(text));
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{14})"))) << text;
    char tiny[5];
    test_util_get_time(tiny, sizeof(tiny));
    // The text is cut to fit: 4 characters and the terminator fill the 5 bytes.
    EXPECT_EQ(strlen(tiny), 4u);
    EXPECT_EQ(test_util_get_time(nullptr, 8), nullptr);
}

// Gets the expected directory independently of the tested code, from Linux's link to the running
// program. The slash is added because the tested function returns one as well.
std::string recordsProgramDirectory() {
    return fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
}

TEST(ToolsPaths, ProgramDirectory) {
    char buffer[kPathSize];
    ASSERT_EQ(test_util_set_app_dir(buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(buffer, recordsProgramDirectory());
    // size() leaves out the terminator, so a buffer of exactly this size is one byte too small.
    const size_t exact = recordsProgramDirectory().size();
    EXPECT_EQ(test_util_set_app_dir(buffer, exact), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(test_util_set_app_dir(buffer, exact + 1), 0u);
    EXPECT_EQ(test_util_set_app_dir(nullptr, 10), cosret::ARGUMENTBAD);
}

TEST(ToolsPaths, ExpandedPaths) {
    char buffer[64];
    const char* absolute = "/etc/trfingers/config";
    ASSERT_EQ(test_util_expand_path_to_absolute(absolute, buffer, sizeof(buffer)), 0u);
    EXPECT_STREQ(buffer, absolute);
    EXPECT_EQ(test_util_expand_path_to_absolute(absolute, buffer, strlen(absolute)),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(test_util_expand_path_to_absolute(absolute, buffer, strlen(absolute) + 1), 0u);
    std::string out;
    ASSERT_EQ(test_util_expand_path_to_absolute(std::string("./fpcos/FPCOS_Update.bin"), out), 0u);
    // The relative path is appended to the program's directory as it stands; the ./ is not
    // resolved.
    EXPECT_EQ(out, recordsProgramDirectory() + "./fpcos/FPCOS_Update.bin");
    EXPECT_EQ(test_util_expand_path_to_absolute("x", buffer, 0), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(test_util_expand_path_to_absolute(nullptr, buffer, 8), cosret::ARGUMENTBAD);
}

TEST(ToolsPaths, ContextFromTheProgramPath) {
    _testContext context{};
    char tool[] = "/opt/tools/fpmodule-test-tool";
    char bare[] = "fpmodule-test-tool";
    char* argv[] = {tool, nullptr};
    // The three calls build on each other. The first sets the directory; a program name without a
    // slash and an empty argument list must then both leave it as it was.
    initTestContext(&context, 1, argv);
    EXPECT_STREQ(context.appDir, "/opt/tools/");
    char* bareArgv[] = {bare, nullptr};
    initTestContext(&context, 1, bareArgv);
    EXPECT_STREQ(context.appDir, "/opt/tools/");
    initTestContext(&context, 0, nullptr);
    EXPECT_STREQ(context.appDir, "/opt/tools/");
}

using ToolsDirectories = toolstest::InTempWorkingDir;

TEST_F(ToolsDirectories, MkdirsCreatesANestedPath) {
    // Only the parents a and a/b are announced; the last part, c, is created without a line.
    EXPECT_EQ(printed([] { EXPECT_EQ(test_util_mkdirs("a/b/c"), 0u); }), "mkdir a\nmkdir a/b\n");
    EXPECT_TRUE(fs::is_directory("a/b/c"));
    EXPECT_EQ(printed([] { EXPECT_EQ(test_util_mkdirs("a/b/c/"), 0u); }), "");
    // A backslash is an ordinary character here, so a\d is the name of one directory.
    EXPECT_EQ(printed([] { EXPECT_EQ(test_util_mkdirs("a\\d/e"), 0u); }), "mkdir a\\d\n");
    EXPECT_TRUE(fs::is_directory("a\\d/e"));
    const std::string absolute = dir.file("x/y");
    // The parents of x exist already and are not announced.
    EXPECT_EQ(printed([&] { EXPECT_EQ(test_util_mkdirs(absolute.c_str()), 0u); }),
              "mkdir " + dir.file("x") + "\n");
    // An empty path asks for nothing and succeeds, unlike a null one.
    EXPECT_EQ(test_util_mkdirs(""), 0u);
    EXPECT_EQ(test_util_mkdirs(nullptr), cosret::ARGUMENTBAD);
}

TEST_F(ToolsDirectories, MkdirsReportsAPathThatCannotBeADirectory) {
    putFile("plain", {1});
    // A plain file is in the way, first as the last part of the path and then as a parent.
    EXPECT_EQ(test_util_mkdirs("plain"), cosret::FILE_NOT_FOUND);
    EXPECT_EQ(test_util_mkdirs("plain/sub"), cosret::FILE_NOT_FOUND);
}

TEST_F(ToolsDirectories, RmdirEmptiesATreeAndKeepsTheDirectory) {
    fs::create_directories("top/a/b/c");
    fs::create_directories("top/d");
    putFile("top/f1", {1});
    putFile("top/a/f2", {2});
    putFile("top/a/b/c/f3", {3});
    // Files and directories at several depths must go, while top itself stays.
    EXPECT_EQ(test_util_rmdir("top/"), 0u);
    EXPECT_TRUE(fs::is_directory("top"));
    EXPECT_TRUE(fs::is_empty("top"));
    EXPECT_EQ(test_util_rmdir("missing/"), cosret::FILE_NOT_FOUND);
    EXPECT_EQ(test_util_rmdir(nullptr), cosret::ARGUMENTBAD);
}

TEST_F(ToolsDirectories, RmdirRemovesLinksWithoutFollowingThem) {
    fs::create_directories("outside/keep");
    putFile("outside/keep/file", {7});
    putFile("outside/other", {8});
    fs::create_directories("top/sub");
    // The targets are absolute because a relative one would be resolved from the directory holding
    // the link. One link sits in a subdirectory and the other directly in top, so both levels of
    // the removal meet one.
    fs::create_directory_symlink(fs::absolute("outside"), "top/sub/to-dir");
    fs::create_symlink(fs::absolute("outside/other"), "top/to-file");
    EXPECT_EQ(test_util_rmdir("top/"), 0u);
    EXPECT_TRUE(fs::is_empty("top"));
    // Had the removal followed either link, these files outside the tree would be gone.
    EXPECT_EQ(fileBytes("outside/keep/file"), std::vector<uint8_t>{7});
    EXPECT_EQ(fileBytes("outside/other"), std::vector<uint8_t>{8});
}

}  // namespace
