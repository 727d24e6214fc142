#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_File.h"
#include "unit/service/service_test_files.h"

namespace {

using Names = std::vector<std::string>;

TEST(WriteLeftovers, OnlyRegularFilesNamedAsTheWritersTemporariesGo) {
    svctest::TempDir dir;
    for (const char* name :
         {".00000001.Ab3xYz", ".1.Qw8eRt", ".dec_data.bin.x0X9aZ", "1", "00000002", ".1.abc",
          ".hidden", ".1.Ab3xY!", "..Ab3xYz", "x.1.Ab3xYz"}) {
        svctest::writeText(dir.file(name), "half");
    }
    ASSERT_EQ(mkdir(dir.file(".d.Ab3xYz").c_str(), 0700), 0);
    ASSERT_EQ(symlink(dir.file("1").c_str(), dir.file(".s.Ab3xYz").c_str()), 0);

    CommUtil_RemoveWriteLeftovers(dir.path().c_str());

    EXPECT_EQ(svctest::entries(dir.path()),
              Names({"..Ab3xYz", ".1.Ab3xY!", ".1.abc", ".d.Ab3xYz", ".hidden", ".s.Ab3xYz",
                     "00000002", "1", "x.1.Ab3xYz"}));
    CommUtil_RemoveWriteLeftovers(dir.file("missing").c_str());
    CommUtil_RemoveWriteLeftovers(nullptr);
}

TEST(WriteLeftovers, AWrittenFileLeavesNothingBehind) {
    svctest::TempDir dir;
    const std::string data = "whole";
    ASSERT_EQ(CommUtil_WriteWholeFile(dir.file("1").c_str(), data.data(), data.size(), 0600),
              CommUtilFileWrite::WRITTEN);
    CommUtil_RemoveWriteLeftovers(dir.path().c_str());
    EXPECT_EQ(svctest::entries(dir.path()), Names({"1"}));
    EXPECT_EQ(svctest::readWhole(dir.file("1")), data);
}

struct StoreListingCase {
    const char* name;
    void (*make)(const std::string& store);  // what stands at <dir>/store
    const char* listed;                      // the path listed, below <dir>
    CommUtilListing expected;
};

void PrintTo(const StoreListingCase& c, std::ostream* out) {
    *out << c.name;
}

void storeNothing(const std::string&) {}
void storeDanglingLink(const std::string& p) {
    symlink((p + ".gone").c_str(), p.c_str());
}
void storeEmptyDirectory(const std::string& p) {
    mkdir(p.c_str(), 0700);
}

class DirectoryListingTest : public ::testing::TestWithParam<StoreListingCase> {};

// Only where nothing at all is, not even a link, is there no store; anything there that
// cannot be listed is a failure, and a link to a directory is followed.
TEST_P(DirectoryListingTest, TellsAMissingStoreFromOneThatCannotBeListed) {
    svctest::TempDir dir;
    GetParam().make(dir.file("store"));
    std::vector<CommUtilDirEntry> entries = {{"stale", DT_REG}};
    EXPECT_EQ(CommUtil_ListDirectory(dir.file(GetParam().listed).c_str(), entries),
              GetParam().expected);
    EXPECT_TRUE(entries.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DirectoryListingTest,
    ::testing::Values(
        StoreListingCase{"nothing", storeNothing, "store/", CommUtilListing::ABSENT},
        StoreListingCase{"nothing above either", storeNothing, "store/a/b",
                         CommUtilListing::ABSENT},
        StoreListingCase{"empty directory", storeEmptyDirectory, "store/", CommUtilListing::LISTED},
        StoreListingCase{"link to a directory",
                         [](const std::string& p) {
                             storeEmptyDirectory(p + ".target");
                             symlink((p + ".target").c_str(), p.c_str());
                         },
                         "store/", CommUtilListing::LISTED},
        StoreListingCase{"dangling link", storeDanglingLink, "store", CommUtilListing::FAILED},
        StoreListingCase{"dangling link with a slash", storeDanglingLink, "store/",
                         CommUtilListing::FAILED},
        StoreListingCase{"below a dangling link", storeDanglingLink, "store/user/",
                         CommUtilListing::FAILED},
        StoreListingCase{"regular file", [](const std::string& p) { svctest::writeText(p, "x"); },
                         "store/", CommUtilListing::FAILED},
        StoreListingCase{"fifo", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, "store",
                         CommUtilListing::FAILED},
        StoreListingCase{"link to a file",
                         [](const std::string& p) {
                             svctest::writeText(p + ".target", "x");
                             symlink((p + ".target").c_str(), p.c_str());
                         },
                         "store", CommUtilListing::FAILED}),
    [](const ::testing::TestParamInfo<StoreListingCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(DirectoryListing, NamesEveryEntryWithItsKind) {
    svctest::TempDir dir;
    svctest::writeText(dir.file("file"), "x");
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink("file", dir.file("link").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::vector<CommUtilDirEntry> entries;
    ASSERT_EQ(CommUtil_ListDirectory(dir.path().c_str(), entries), CommUtilListing::LISTED);
    std::vector<std::pair<std::string, int>> kinds;
    for (const CommUtilDirEntry& entry : entries) {
        kinds.emplace_back(entry.name, entry.type);
    }
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::pair<std::string, int>>{
                         {"fifo", DT_FIFO}, {"file", DT_REG}, {"link", DT_LNK}, {"sub", DT_DIR}}));
}

// A directory whose reading fails (as a failing disk makes it) is not an empty one.
TEST(DirectoryListing, AReadingThatFailsIsAFailedListing) {
    svctest::TempDir dir;
    svctest::writeText(dir.file("0"), "x");
    EXPECT_EXIT(
        {
            std::vector<CommUtilDirEntry> entries;
            _exit(svctest::failDirectoryReads() &&
                          CommUtil_ListDirectory(dir.path().c_str(), entries) ==
                              CommUtilListing::FAILED &&
                          entries.empty()
                      ? 0
                      : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
