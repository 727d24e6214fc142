/*
 * Checks the file helpers of LocalStorage against the real file system: how paths resolve, how
 * directory trees are made and removed, and how files are read, written and enciphered with SM4.
 * Tests that need named files work in a TempDir of their own. Reads follow one pattern, a null
 * buffer to learn the length and then a call with room for it. Ciphertext is also opened with a
 * separate sm4 helper under the same key and IV, so the stored bytes are checked and not just the
 * round trip.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "COSAPI/fpmodule/LocalStorage.h"
#include "tests/unit/fpmodule/HostStorageTestSupport.h"

namespace {

using namespace storagetest;

// Follows the link to the running program, so the result does not depend on the working directory.
// The closing slash lets names be appended directly.
std::string storageProgramDirectory() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
}

TEST(LocalStorageTest, ResolvesRelativePathsBelowTheProgramAndKeepsAbsoluteOnes) {
    char out[2048];
    ASSERT_EQ(LocalStorage::getRealPath("abc/", out, sizeof(out)), cosret::OK);
    EXPECT_EQ(std::string(out), storageProgramDirectory() + "abc/");
    ASSERT_EQ(LocalStorage::getRealPath("/etc/x/", out, sizeof(out)), cosret::OK);
    EXPECT_STREQ(out, "/etc/x/");
    // The path has 7 characters, so 8 bytes are just enough with the terminating zero and 7 are
    // not. getAbsolutePath keeps the same rule below.
    EXPECT_EQ(LocalStorage::getRealPath("/etc/x/", out, 8), cosret::OK);
    EXPECT_EQ(LocalStorage::getRealPath("/etc/x/", out, 7), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(LocalStorage::getRealPath(nullptr, out, sizeof(out)), cosret::ARGUMENTBAD);

    const std::string directory = storageProgramDirectory();
    EXPECT_EQ(LocalStorage::getAbsolutePath(out, directory.size() + 1), cosret::OK);
    EXPECT_EQ(std::string(out), directory);
    EXPECT_EQ(LocalStorage::getAbsolutePath(out, directory.size()), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(LocalStorage(directory.c_str()).getDirPath(), directory);
}

TEST(LocalStorageTest, MakesOwnerOnlyDirectoryTreesAndRemovesThem) {
    TempDir dir;
    const std::string top = dir.file("a/");
    ASSERT_EQ(LocalStorage::mkdirs((top + "b/c/").c_str()), cosret::OK);
    EXPECT_EQ(svctest::permissions(top + "b/c"), 0700u);
    EXPECT_EQ(svctest::permissions(top), 0700u);
    // A tree that already exists counts as success, and so does an empty path.
    EXPECT_EQ(LocalStorage::mkdirs((top + "b/c/").c_str()), cosret::OK);
    EXPECT_EQ(LocalStorage::mkdirs(""), cosret::OK);
    EXPECT_EQ(LocalStorage::mkdirs(nullptr), cosret::ARGUMENTBAD);
    svctest::writeText(top + "f", "x");
    // `f` is a plain file, so nothing can be made below it.
    EXPECT_EQ(LocalStorage::mkdirs((top + "f/g/").c_str()), cosret::FILE_NOT_FOUND);

    // Files at two depths: a directory can be removed only when empty, so rmdirs has to clear the
    // contents from the bottom up.
    svctest::writeText(top + "b/c/file", "1");
    svctest::writeText(top + "b/other", "2");
    ASSERT_EQ(LocalStorage::rmdirs(top.c_str()), cosret::OK);
    EXPECT_FALSE(svctest::exists(top));
    EXPECT_EQ(LocalStorage::rmdirs(top.c_str()), cosret::FILE_NOT_FOUND);
}

TEST(LocalStorageTest, RelativeTreesAreMadeBelowTheWorkingDirectory) {
    TempDir dir;
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const COSAPI_RET made = LocalStorage::mkdirs("a/b/c/");
    // Go back before checking the result: a failed ASSERT leaves the test at once and would strand
    // later tests in the temporary directory.
    ASSERT_EQ(chdir(saved), 0);
    ASSERT_EQ(made, cosret::OK);
    EXPECT_EQ(svctest::entries(dir.path()), std::vector<std::string>{"a"});
    EXPECT_EQ(svctest::permissions(dir.file("a/b/c")), 0700u);
}

TEST(LocalStorageTest, TreeRemovalLeavesLinksAndTheirTargetsAlone) {
    TempDir dir;
    const std::string top = dir.file("t/");
    ASSERT_EQ(LocalStorage::mkdirs(top.c_str()), cosret::OK);
    svctest::writeText(dir.file("kept"), "k");
    ASSERT_EQ(symlink(dir.file("kept").c_str(), (top + "link").c_str()), 0);
    // The link is neither removed nor followed, so the tree cannot be emptied and the call reports
    // failure.
    EXPECT_EQ(LocalStorage::rmdirs(top.c_str()), cosret::UNKOWN);
    EXPECT_TRUE(svctest::exists(top + "link"));
    EXPECT_EQ(svctest::readWhole(dir.file("kept")), "k");
}

TEST(LocalStorageTest, RemovingAMissingFileSucceeds) {
    TempDir dir;
    const std::string path = dir.file("f");
    EXPECT_EQ(LocalStorage::fileExists(path.c_str()), cosret::FILE_NOT_FOUND);
    // Unlike rmdirs, which reports a missing tree, this treats a file that is not there as
    // success.
    EXPECT_EQ(LocalStorage::removeFile(path.c_str()), cosret::OK);
    svctest::writeText(path, "x");
    EXPECT_EQ(LocalStorage::fileExists(path.c_str()), cosret::OK);
    EXPECT_EQ(LocalStorage::removeFile(path.c_str()), cosret::OK);
    EXPECT_FALSE(svctest::exists(path));
}

TEST(LocalStorageTest, ReadsWholeFilesWithTheLengthRule) {
    TempDir dir;
    const std::string path = dir.file("f");
    const Bytes content = storedPattern(100);
    ASSERT_EQ(LocalStorage::writeFile(path.c_str(), content.data(), content.size()), cosret::OK);
    EXPECT_EQ(svctest::permissions(path), 0600u);

    unsigned long length = 0;
    ASSERT_EQ(LocalStorage::readFile(path.c_str(), nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 100u);
    Bytes read(100);
    // One byte short: the call fails but sets length to the 100 needed. readEncFile leaves length
    // alone in the same case.
    length = 99;
    EXPECT_EQ(LocalStorage::readFile(path.c_str(), read.data(), &length), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 100u);
    length = 100;
    ASSERT_EQ(LocalStorage::readFile(path.c_str(), read.data(), &length), cosret::OK);
    EXPECT_EQ(read, content);

    EXPECT_EQ(LocalStorage::readFile(dir.file("none").c_str(), nullptr, &length),
              cosret::FILE_NOT_FOUND);
    // A directory has no bytes to read, whatever size its stream reports.
    EXPECT_EQ(LocalStorage::readFile(dir.path().c_str(), nullptr, &length), cosret::FILE_NOT_FOUND);
    // Nor does a pipe, and nobody waits for its writer.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until a writer appears, so a plain open would
    // hang the test instead of failing it.
    EXPECT_EQ(LocalStorage::readFile(dir.file("pipe").c_str(), nullptr, &length),
              cosret::FILE_NOT_FOUND);
}

TEST(LocalStorageTest, WritingReplacesTheFileWholeAndLeavesNothingBeside) {
    TempDir dir;
    const std::string path = dir.file("f");
    // Longer than the 5 new bytes, so any tail left from the old contents would show.
    svctest::writeText(path, "old contents that are longer");
    const Bytes content = storedPattern(5);
    ASSERT_EQ(LocalStorage::writeFile(path.c_str(), content.data(), content.size()), cosret::OK);
    EXPECT_EQ(fileBytes(path), content);
    // A leftover temporary file would appear here as a second entry.
    EXPECT_EQ(svctest::entries(dir.path()), std::vector<std::string>{"f"});
    EXPECT_EQ(LocalStorage::writeFile(dir.file("none/f").c_str(), content.data(), 5),
              cosret::FILE_NOT_FOUND);
}

TEST(LocalStorageTest, EnciphersFilesInPlaceUnderTheFileKey) {
    TempDir dir;
    const std::string path = dir.file("f");
    for (const size_t size : {20u, 32u}) {
        const Bytes plain = storedPattern(size);
        writeBytes(path, plain);
        ASSERT_EQ(LocalStorage::encryptFile(path.c_str(), path.c_str()), cosret::OK);
        const Bytes cipher = fileBytes(path);
        // Padding adds 1 to 16 bytes: 20 bytes grow to 16 + 16 = 32, and 32, already whole blocks,
        // grow to 32 + 16 = 48.
        EXPECT_EQ(cipher.size(), size / 16 * 16 + 16);
        EXPECT_EQ(sm4(LocalStorage::m_fileKey, LocalStorage::m_fileIV, cipher, false), plain);
        EXPECT_EQ(svctest::permissions(path), 0600u);
    }
}

TEST(LocalStorageTest, EncipheringRefusesEmptyAndMissingSources) {
    TempDir dir;
    const std::string empty = dir.file("empty");
    const std::string target = dir.file("target");
    svctest::writeText(empty, "");
    svctest::writeText(target, "kept");
    EXPECT_EQ(LocalStorage::encryptFile(empty.c_str(), target.c_str()), cosret::ARGUMENTBAD);
    // A missing source gives the same code as an empty one, not FILE_NOT_FOUND. None of these
    // failures may touch the target.
    EXPECT_EQ(LocalStorage::encryptFile(dir.file("none").c_str(), target.c_str()),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(LocalStorage::decryptFile(empty.c_str(), target.c_str()), cosret::ARGUMENTBAD);
    EXPECT_EQ(LocalStorage::encryptFile(nullptr, target.c_str()), cosret::ARGUMENTBAD);
    EXPECT_EQ(svctest::readWhole(target), "kept");
}

TEST(LocalStorageTest, EncipheredStreamsRoundTrip) {
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    const Bytes plain = storedPattern(37);
    ASSERT_EQ(LocalStorage::writeEncFile(stream, plain.data(), plain.size()), cosret::OK);

    unsigned long length = 0;
    // The test never rewinds the stream, so each call has to find the start of the data by itself.
    // The length reported is that of the plain text, 37, not of the bytes stored.
    ASSERT_EQ(LocalStorage::readEncFile(stream, nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 37u);
    Bytes read(37);
    length = 36;
    EXPECT_EQ(LocalStorage::readEncFile(stream, read.data(), &length), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 36u);
    length = 37;
    ASSERT_EQ(LocalStorage::readEncFile(stream, read.data(), &length), cosret::OK);
    EXPECT_EQ(read, plain);

    length = 0;
    Bytes raw(48);
    // readFileData returns the stored bytes still enciphered: 37 / 16 * 16 + 16 = 48.
    ASSERT_EQ(LocalStorage::readFileData(stream, nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 48u);
    ASSERT_EQ(LocalStorage::readFileData(stream, raw.data(), &length), cosret::OK);
    EXPECT_EQ(sm4(LocalStorage::m_fileKey, LocalStorage::m_fileIV, raw, false), plain);
    EXPECT_EQ(LocalStorage::writeEncFile(stream, plain.data(), 0), cosret::ARGUMENTBAD);
    std::fclose(stream);
}

}  // namespace
