/*
 * Checks how LocalStorage_BMP writes fingerprint images as log files and looks after the folder
 * that holds them. The fixture points a store at a "verify" folder in a temporary directory; tests
 * write images through it and then read names, bytes and permissions back from disk. The contents
 * are compared with expectedBmp, which builds the same file independently. Other tests plant files
 * by hand before a write or before a second store opens, to see which ones the store removes.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "COSAPI/fpmodule/LocalStorage_BMP.h"
#include "tests/unit/fpmodule/HostStorageTestSupport.h"

namespace {

using namespace storagetest;

// Appends the low `width` bytes of the value, lowest first, as BMP header fields are stored.
void put(Bytes& out, uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// The 8-bit grey BMP of an image, field by field.
Bytes expectedBmp(uint32_t width, uint32_t height, const Bytes& image) {
    Bytes out{'B', 'M'};
    // The pixels start at 1078 = 14 + 40 + 256 * 4: file header, info header and palette. The size
    // field adds width * height alone, without the row padding.
    put(out, width * height + 1078, 4);
    put(out, 0, 4);
    put(out, 1078, 4);
    put(out, 40, 4);
    put(out, width, 4);
    put(out, height, 4);
    put(out, 1, 2);
    put(out, 8, 2);
    put(out, 0, 4);
    put(out, 0, 4);
    put(out, 19685, 4);
    put(out, 19685, 4);
    put(out, 0, 4);
    put(out, 0, 4);
    for (uint32_t i = 0; i < 256; ++i) {
        out.insert(out.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    }
    for (uint32_t row = 0; row < height; ++row) {
        out.insert(out.end(), image.begin() + row * width, image.begin() + (row + 1) * width);
        // Rows are filled up to a multiple of four; the outer modulo keeps a width such as 120
        // from getting four needless bytes, while 57 gets three.
        out.insert(out.end(), (4 - width % 4) % 4, 0);
    }
    return out;
}

class BmpLogFilesTest : public ::testing::Test {
  protected:
    std::string base() const { return dir.path() + "/verify/"; }

    // Must stay declared before `storage`, whose initializer already reads its path.
    TempDir dir;
    LocalStorage_BMP storage{(dir.path() + "/verify/").c_str()};
};

TEST_F(BmpLogFilesTest, PlainFilesFollowTheBmpLayout) {
    struct Case {
        uint32_t width, height;
        size_t fileSize, sizeField;
    };
    // The first case tells the two sizes apart: 46 rows of 57 bytes padded to 60 make a file of
    // 2760 + 1078 = 3838, but the field says 2622 + 1078 = 3700. A width of 120 needs no padding,
    // so both agree.
    for (const Case& c : {Case{57, 46, 3838, 3700}, Case{120, 25, 4078, 4078}}) {
        const Bytes image = storedPattern(c.width * c.height);
        const std::string path = dir.file("plain.bmp");
        ASSERT_EQ(LocalStorage_BMP::writeBmpCore(path.c_str(), c.width, c.height, image.data()),
                  cosret::OK);
        const Bytes file = fileBytes(path);
        EXPECT_EQ(file.size(), c.fileSize);
        EXPECT_EQ(le(file, 2, 4), c.sizeField);
        EXPECT_EQ(file, expectedBmp(c.width, c.height, image));
    }
}

TEST_F(BmpLogFilesTest, LoggedImagesAreEncipheredAndNamedAfterTimeCounterAndCode) {
    const Bytes image = storedPattern(57 * 46);
    // Clock readings on both sides of the write bound the time stamp in the name, so a second that
    // passes meanwhile does no harm.
    const long before = static_cast<long>(std::time(nullptr));
    ASSERT_EQ(storage.writeBmpWithRetString(cosret::OK, 57, 46, image.data(), true), cosret::OK);
    const long after = static_cast<long>(std::time(nullptr));

    const std::vector<std::string> names = svctest::entries(base());
    ASSERT_EQ(names.size(), 1u);
    ASSERT_TRUE(std::regex_match(names[0], std::regex("[0-9]{10}_00000_OK\\.log"))) << names[0];
    const long stamp = std::stol(names[0].substr(0, 10));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);

    const Bytes file = fileBytes(base() + names[0]);
    // The 3838 plain bytes are padded to whole 16-byte cipher blocks: 240 * 16 = 3840.
    EXPECT_EQ(file.size(), 3840u);
    EXPECT_EQ(sm4(LocalStorage::m_fileKey, LocalStorage::m_fileIV, file, false),
              expectedBmp(57, 46, image));
    EXPECT_EQ(svctest::permissions(base() + names[0]), 0600u);
    EXPECT_EQ(svctest::permissions(base()), 0700u);
}

TEST_F(BmpLogFilesTest, NamesCarryTheCodeNameOrNone) {
    const Bytes image = storedPattern(8 * 2);
    ASSERT_EQ(storage.writeBmpWithRetString(cosret::DEV_FP_GOOD_FINGER, 8, 2, image.data(), false),
              cosret::OK);
    ASSERT_EQ(storage.writeBmpEx(8, 2, image.data(), false), cosret::OK);
    const std::vector<std::string> names = svctest::entries(base());
    ASSERT_EQ(names.size(), 2u);
    int coded = 0;
    for (const std::string& name : names) {
        // The counter may be 0 or 1 for either image, depending on whether both writes fell in the
        // same second, so the pattern allows both and `coded` checks that exactly one name carries
        // the code.
        if (std::regex_match(name, std::regex("[0-9]{10}_0000[01]_DEV_FP_GOOG_FINGER\\.log"))) {
            ++coded;
            EXPECT_EQ(fileBytes(base() + name), expectedBmp(8, 2, image));
        } else {
            EXPECT_TRUE(std::regex_match(name, std::regex("[0-9]{10}_0000[01]\\.log"))) << name;
        }
    }
    EXPECT_EQ(coded, 1);
}

// Two images of the same second take the next counter.
TEST_F(BmpLogFilesTest, ImagesOfTheSameSecondTakeTheNextCounter) {
    const Bytes image = storedPattern(4 * 4);
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Emptying the folder makes the counter start at 00000 again for a new attempt; the next
        // write has to create the folder anew.
        LocalStorage::rmdirs(base().c_str());
        ASSERT_EQ(storage.writeBmpWithRetString(cosret::UNKOWN, 4, 4, image.data(), true),
                  cosret::OK);
        ASSERT_EQ(storage.writeBmpWithRetString(cosret::UNKOWN, 4, 4, image.data(), true),
                  cosret::OK);
        const std::vector<std::string> names = svctest::entries(base());
        ASSERT_EQ(names.size(), 2u);
        if (names[0].substr(0, 10) != names[1].substr(0, 10)) {
            continue;  // the clock moved on between the two
        }
        // Taking the first entry as the lower counter relies on entries() giving the names in
        // sorted order.
        EXPECT_EQ(names[0].substr(10), "_00000_UNKOWN.log");
        EXPECT_EQ(names[1].substr(10), "_00001_UNKOWN.log");
        return;
    }
    FAIL() << "the clock moved on between every pair of writes";
}

// A null buffer asks for the length, which includes the closing zero. A buffer one byte short is
// refused, and the length is set to what is needed, so the caller can retry.
TEST_F(BmpLogFilesTest, PathQueriesFollowTheLengthRule) {
    unsigned long needed = 0;
    ASSERT_EQ(storage.getRecordFilePath(cosret::OK, nullptr, &needed), cosret::OK);
    EXPECT_EQ(needed, base().size() + std::string("0000000000_00000_OK.log").size() + 1);
    std::vector<char> path(needed);
    unsigned long length = needed - 1;
    EXPECT_EQ(storage.getRecordFilePath(cosret::OK, path.data(), &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, needed);
}

TEST_F(BmpLogFilesTest, TheNewestThousandImagesAreKept) {
    ASSERT_EQ(LocalStorage::mkdirs(base().c_str()), cosret::OK);
    char name[64];
    // Seven names per second, so 1001 files cover 143 seconds and have a definite order by stamp
    // and then counter.
    for (int i = 0; i < 1001; ++i) {
        std::snprintf(name, sizeof(name), "%010d_%05d_OK.log", 1000000000 + i / 7, i % 7);
        svctest::writeText(base() + name, "x");
    }
    // Names that fail the image name test neither count towards the thousand nor get removed.
    const std::vector<std::string> strangers = {"1000000000_00000_OK", "1000000000_00000_OK.bmp",
                                                "0_00000_OK.log", "1000000000_00000_OK.log.x"};
    for (const std::string& stranger : strangers) {
        svctest::writeText(base() + stranger, "x");
    }
    const Bytes image = storedPattern(4 * 4);
    ASSERT_EQ(storage.writeBmpWithRetString(cosret::OK, 4, 4, image.data(), true), cosret::OK);

    std::vector<std::string> logs;
    for (const std::string& entry : svctest::entries(base())) {
        if (LocalStorage_BMP::validateRecordFileName(entry.c_str()) == cosret::OK) {
            logs.push_back(entry);
        }
    }
    EXPECT_EQ(logs.size(), 1000u);
    // The new image makes 1002, so the two oldest go, 1000000000_00000 and 1000000000_00001, and
    // the third becomes the first.
    EXPECT_EQ(logs.front(), "1000000000_00002_OK.log");
    for (const std::string& stranger : strangers) {
        EXPECT_TRUE(svctest::exists(base() + stranger)) << stranger;
    }
}

// What a killed image write left goes as the store opens: only the temporary of a name
// this store gives its images, and only a plain file.
TEST_F(BmpLogFilesTest, KilledWritesLeftoversGoAsTheStoreOpens) {
    struct Case {
        const char* name;
        bool left;  // by a killed write of this store
    };
    const Case cases[] = {
        {".1797481646_00008_OK.log.tmp.Qw6svf", true},
        {".1712345678_00000.log.tmp.Ab3xYz", true},
        {".1712345678_00001_DEV_FP_GOOG_FINGER.log.tmp.a1B2c3", true},
        {".1712345678_00002_3RD_LIB_LOAD_FAIL.log.tmp.000000", true},
        {".1712345678_00000_UNKOWN.log.tmp.Ab3xYz", true},
        {"1712345678_00000_OK.log", false},
        {".1712345678_00000_OK.log.backup", false},
        {".1712345678_00000_OK.log.tmp.Ab3xY", false},
        {".1712345678_00000_OK.bmp.tmp.Ab3xYz", false},
        {".1712345678_0000_OK.log.tmp.Ab3xYz", false},
        {".1712345678_0000x.log.tmp.Ab3xYz", false},
        {".1712345678_00000-OK.log.tmp.Ab3xYz", false},
        {".1712345678_00000_.log.tmp.Ab3xYz", false},
        {".1712345678_00000_NOT_A_CODE.log.tmp.Ab3xYz", false},
        // Passes the image name test, but this store never gives a file this name.
        {".holiday_pictures_2024.log.tmp.Ab3xYz", false},
    };
    ASSERT_EQ(LocalStorage::mkdirs(base().c_str()), cosret::OK);
    for (const Case& c : cases) {
        svctest::writeText(base() + c.name, "half");
    }
    // The link and the directory below both bear names that a killed write could have left, so it
    // is their kind alone that must save them, and the link's target with them.
    const std::string elsewhere = dir.file("1712345678_00003_OK.log");
    svctest::writeText(elsewhere, "kept");
    const std::string link = base() + ".1712345678_00003_OK.log.tmp.Lk4nKd";
    const std::string directory = base() + ".1712345678_00004_OK.log.tmp.Dr5mMe";
    ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);

    // The clean-up runs in the constructor. The fixture's own store was built before these files
    // existed, so a second one is opened on the folder.
    const LocalStorage_BMP opened{base().c_str()};

    for (const Case& c : cases) {
        // Presence must be the opposite of `left`: leftovers are gone, the rest remain.
        EXPECT_NE(svctest::present(base() + c.name), c.left) << c.name;
    }
    EXPECT_TRUE(svctest::present(link));
    EXPECT_EQ(svctest::readWhole(elsewhere), "kept");
    EXPECT_TRUE(svctest::present(directory));
}

// Digits are not part of this check, which is why the clean-up above needs a stricter one. The
// shortest name that passes has 20 characters, stamp, counter and extension; one counter digit
// less is refused.
TEST(BmpLogNameTest, ImageNamesNeedTheLengthAndTheExtension) {
    struct Case {
        const char* name;
        COSAPI_RET expected;
    };
    const Case cases[] = {{"1712345678_00000_OK.log", cosret::OK},
                          {"1712345678_00000.log", cosret::OK},
                          {"1712345678_0000.log", cosret::ARGUMENTBAD},
                          {"1712345678_00000_OK.bmp", cosret::ARGUMENTBAD},
                          {"1712345678_00000_OK.log.tmp", cosret::ARGUMENTBAD},
                          {"1712345678.00000_OK.log", cosret::ARGUMENTBAD},
                          {"1712345678_00000_OK_log", cosret::ARGUMENTBAD},
                          {nullptr, cosret::ARGUMENTBAD}};
    for (const Case& c : cases) {
        EXPECT_EQ(LocalStorage_BMP::validateRecordFileName(c.name), c.expected)
            << (c.name ? c.name : "null");
    }
}

// These strings end up in the file names, and the clean-up recognises leftovers by them, so their
// spelling has to stay as it is. A code without an entry of its own reads UNKOWN, so that name in
// a log does not identify the code.
TEST(BmpLogNameTest, CodeNamesComeFromTheFullTable) {
    EXPECT_STREQ(LocalStorage_BMP::getRetString(cosret::OK), "OK");
    EXPECT_STREQ(LocalStorage_BMP::getRetString(cosret::UNKOWN), "UNKOWN");
    EXPECT_STREQ(LocalStorage_BMP::getRetString(cosret::THIRD_LIB_LOAD_FAIL), "3RD_LIB_LOAD_FAIL");
    EXPECT_STREQ(LocalStorage_BMP::getRetString(cosret::DEV_FP_GOOD_FINGER), "DEV_FP_GOOG_FINGER");
    EXPECT_STREQ(LocalStorage_BMP::getRetString(cosret::APP_NOT_OPEN), "APP_NOT_OPEN");
    EXPECT_STREQ(LocalStorage_BMP::getRetString(cosret::DEV_FP_MULTI_FINGER),
                 "DEV_FP_MULTI_FINGER");
    EXPECT_STREQ(LocalStorage_BMP::getRetString(cosret::DEV_FP_VERIFY_OK_WITHOUT_AUTH), "UNKOWN");
    EXPECT_STREQ(LocalStorage_BMP::getRetString(0x12345678), "UNKOWN");
}

}  // namespace
