/*
 * Checks how leftovers of interrupted whole-file writes are found and removed, and how a directory
 * listing tells an absent directory from one that fails to list. Both groups work on real files in
 * a fresh temporary directory, and judge the library by what is left there afterwards. The two
 * parameterised suites pair a table of cases with one test body. Cases that need a killed process
 * or failing directory reads run in a child process, so that the limits and failures set there do
 * not reach the other tests.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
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

// A store that writes files named by numbers, as the record stores do.
bool writesNumbers(const std::string& name) {
    // An empty name passes too, since no character in it is a non-digit. The "..tmp.Ab3xYz" row
    // below therefore relies on the library itself to refuse a temporary with nothing between its
    // dots.
    return name.find_first_not_of("0123456789") == std::string::npos;
}

TEST(WriteLeftovers, OnlyRegularFilesNamedAsTheWritersTemporariesGo) {
    svctest::TempDir dir;
    for (const char* name : {".00000001.tmp.Ab3xYz", ".1.tmp.Qw8eRt", "1", ".hidden"}) {
        svctest::writeText(dir.file(name), "half");
    }
    // A directory and a symbolic link get names that fit the pattern exactly, so what keeps them
    // is their kind and not their name.
    ASSERT_EQ(mkdir(dir.file(".2.tmp.Ab3xYz").c_str(), 0700), 0);
    ASSERT_EQ(symlink(dir.file("1").c_str(), dir.file(".3.tmp.Ab3xYz").c_str()), 0);

    CommUtil_RemoveWriteLeftovers(dir.path().c_str(), writesNumbers);

    // Both temporaries that are regular files are gone. "1" stays because it is the finished file,
    // and ".hidden" because it lacks the ".tmp." part.
    EXPECT_EQ(svctest::entries(dir.path()),
              Names({".2.tmp.Ab3xYz", ".3.tmp.Ab3xYz", ".hidden", "1"}));
    // A missing directory and a null path have nothing to remove. These calls have no result to
    // check: the test passes if they return.
    CommUtil_RemoveWriteLeftovers(dir.file("missing").c_str(), writesNumbers);
    CommUtil_RemoveWriteLeftovers(nullptr, writesNumbers);
    CommUtil_RemoveWriteLeftoversOf(dir.file("missing/1").c_str());
    CommUtil_RemoveWriteLeftoversOf(nullptr);
}

// One file name and which of the two removal calls must delete it: the one given a directory and a
// name test, or the one given the path of a single file.
struct LeftoverName {
    const char* name;
    bool numbered;  // a leftover where the store writes files named by numbers
    bool config;    // a leftover of the one file "com.vantorisk.tr560.json"
};

// GoogleTest finds this by argument type and prints the name in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const LeftoverName& c, std::ostream* out) {
    *out << c.name;
}

class LeftoverNameTest : public ::testing::TestWithParam<LeftoverName> {};

// Only the temporary name of a file that the store writes is a leftover: anything else
// may be someone's file that merely looks like one.
TEST_P(LeftoverNameTest, IsTheTemporaryOfAFileTheStoreWrites) {
    svctest::TempDir dir;
    const std::string config = dir.file("com.vantorisk.tr560.json");
    svctest::writeText(dir.file(GetParam().name), "half");
    CommUtil_RemoveWriteLeftoversOf(config.c_str());
    // Presence must be the opposite of the flag: a leftover (true) has to be gone, any other file
    // (false) still there.
    EXPECT_NE(svctest::present(dir.file(GetParam().name)), GetParam().config);
    // The first call may have deleted the file, so it is written again to give the second call the
    // same start.
    svctest::writeText(dir.file(GetParam().name), "half");
    CommUtil_RemoveWriteLeftovers(dir.path().c_str(), writesNumbers);
    EXPECT_NE(svctest::present(dir.file(GetParam().name)), GetParam().numbered);
}

// The accepted form is a dot, the target's name, ".tmp." and exactly six letters or digits. The
// refused rows each break one part of it: no ".tmp.", five or seven characters at the end, a "!"
// among them, no leading dot, or a target the store does not write, such as "0x1" or "tr560.json",
// which is just the tail of the config name.
INSTANTIATE_TEST_SUITE_P(
    Names, LeftoverNameTest,
    ::testing::Values(
        LeftoverName{".0.tmp.Ab3xYz", true, false},
        LeftoverName{".00000000.tmp.a1B2c3", true, false},
        LeftoverName{".17.tmp.000000", true, false},
        LeftoverName{".com.vantorisk.tr560.json.tmp.Zx4cVb", false, true},
        LeftoverName{".0.backup", false, false}, LeftoverName{".00000000.backup", false, false},
        LeftoverName{".0.Ab3xYz", false, false},
        LeftoverName{".com.vantorisk.tr560.json.backup", false, false},
        LeftoverName{".com.vantorisk.tr560.json.Zx4cVb", false, false},
        LeftoverName{".notes.txt.backup", false, false},
        LeftoverName{".notes.txt.tmp.Zx4cVb", false, false},
        LeftoverName{".0x1.tmp.Ab3xYz", false, false},
        LeftoverName{".tr560.json.tmp.Zx4cVb", false, false},
        LeftoverName{".com.vantorisk.tr560.json.tmp.Zx4cV", false, false},
        LeftoverName{".0.tmp.Ab3xYz7", false, false}, LeftoverName{".0.tmp.Ab3x!z", false, false},
        LeftoverName{"..tmp.Ab3xYz", false, false}, LeftoverName{".tmp.Ab3xYz", false, false},
        LeftoverName{"0.tmp.Ab3xYz", false, false}, LeftoverName{"x.0.tmp.Ab3xYz", false, false},
        LeftoverName{"0", false, false}));

// Writes `data` to `path` with no room for it: the file size limit's signal kills the
// process midway, once the temporary file has been made. For a child process only.
void writeUntilKilled(const std::string& path, const std::string& data) {
    // A core size of 0 keeps the deliberate kill from leaving a core file.
    struct rlimit limit = {0, 0};
    setrlimit(RLIMIT_CORE, &limit);
    // Half the data fits: for 4096 bytes the limit is 2048, so the write starts and then runs into
    // it.
    limit.rlim_cur = limit.rlim_max = data.size() / 2;
    setrlimit(RLIMIT_FSIZE, &limit);
    // If the signal were inherited as ignored, the write would fail with an error and the process
    // would live on, so the default action is put back.
    signal(SIGXFSZ, SIG_DFL);
    CommUtil_WriteWholeFile(path.c_str(), data.data(), data.size(), 0600);
    // Reached when the write was not killed. A normal exit does not match KilledBySignal, so the
    // test then fails.
    _exit(0);
}

// What a write killed midway truly leaves is found.
TEST(WriteLeftovers, AWriteKilledMidwayLeavesWhatIsRemoved) {
    svctest::TempDir dir;
    svctest::writeText(dir.file("1"), "old");
    EXPECT_EXIT(writeUntilKilled(dir.file("1"), std::string(4096, 'n')),
                ::testing::KilledBySignal(SIGXFSZ), "");
    // The old file and one temporary. Without this check the removal below could pass with nothing
    // to remove.
    ASSERT_EQ(svctest::entries(dir.path()).size(), 2u);
    CommUtil_RemoveWriteLeftovers(dir.path().c_str(), writesNumbers);
    EXPECT_EQ(svctest::entries(dir.path()), Names({"1"}));
    // The interrupted write had not touched the target, so the old content is still whole.
    EXPECT_EQ(svctest::readWhole(dir.file("1")), "old");
}

// After a successful write the directory holds just the target, and the removal leaves that
// finished file alone.
TEST(WriteLeftovers, AWrittenFileLeavesNothingBehind) {
    svctest::TempDir dir;
    const std::string data = "whole";
    ASSERT_EQ(CommUtil_WriteWholeFile(dir.file("1").c_str(), data.data(), data.size(), 0600),
              CommUtilFileWrite::WRITTEN);
    CommUtil_RemoveWriteLeftovers(dir.path().c_str(), writesNumbers);
    EXPECT_EQ(svctest::entries(dir.path()), Names({"1"}));
    EXPECT_EQ(svctest::readWhole(dir.file("1")), data);
}

// One state of the path "store" and the result expected from listing a path at or below it. The
// listed path matters by itself: a trailing slash makes the system resolve a link, where the bare
// name can also mean the link.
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
    // The target is never created. Opening through such a link gives the same "no such file" error
    // as a missing path, so the error code alone cannot tell FAILED from ABSENT.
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
    // The stale entry shows that the call clears the vector whatever the outcome, since it must be
    // empty after LISTED, ABSENT and FAILED alike.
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
        // GoogleTest allows only letters, digits and underscores in these names, so "link to a
        // file" becomes "link_to_a_file".
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// The link is reported as a link and not as the file it points to, and "." and ".." do not appear
// among the four entries.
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
    // The order in which a directory yields its entries is not defined, so they are sorted before
    // the comparison.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::pair<std::string, int>>{
                         {"fifo", DT_FIFO}, {"file", DT_REG}, {"link", DT_LNK}, {"sub", DT_DIR}}));
}

// A directory whose reading fails (as a failing disk makes it) is not an empty one.
TEST(DirectoryListing, AReadingThatFailsIsAFailedListing) {
    svctest::TempDir dir;
    svctest::writeText(dir.file("0"), "x");
    // The reads are made to fail inside the child. It exits with 0 if that set-up worked, the
    // listing reported FAILED and no entry was left in the vector; anything else gives 1.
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
