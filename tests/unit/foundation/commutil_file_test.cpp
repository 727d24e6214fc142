#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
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

}  // namespace
