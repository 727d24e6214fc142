/*
 * Checks the 8-bit grey bitmap writer and reader against a layout built here independently: 54
 * header bytes, a 1024-byte palette, then rows padded to a multiple of four. Files go into
 * temporary directories, and a generated pixel pattern serves as the expected content. Later tests
 * cover buffer sizing, truncated files, failed writes, and the variants that choose their own file
 * name and may encipher the result.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/tools/ToolsTestSupport.h"
#include "tools/common/Bmp.h"
#include "tools/common/TestUtil.h"

namespace {

using namespace trftools;
using toolstest::fileBytes;
using toolstest::TempDir;

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
    // The top byte is widened before its shift, because a byte of 0x80 or more shifted by 24 does
    // not fit a signed int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<uint32_t>(bytes[at + 3]) << 24;
}

std::vector<uint8_t> bmpPattern(size_t width, size_t height) {
    std::vector<uint8_t> pixels(width * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Adding the row number keeps rows distinct even for widths where 7 * width is a multiple
        // of 256. With width 3, the second row starts at 3 * 7 + 1 = 22.
        pixels[i] = static_cast<uint8_t>(i * 7 + i / width);
    }
    return pixels;
}

// The two headers of an 8-bit grey bitmap, written out field by field.
std::vector<uint8_t> expectedHeaders(uint32_t width, uint32_t height, uint32_t fileSize) {
    std::vector<uint8_t> out = {'B', 'M'};
    // Appends the low bytes of a value, least significant first: 1078 is 0x0436 and becomes 36 04
    // 00 00.
    auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    put(fileSize, 4);
    put(0, 4);
    // Offset of the pixels: 14 bytes of file header, 40 of info header and 256 palette entries of
    // 4 bytes.
    put(1078, 4);
    put(40, 4);
    put(width, 4);
    put(height, 4);
    put(1, 2);
    put(8, 2);
    put(0, 4);
    put(0, 4);
    put(19685, 4);
    put(19685, 4);
    put(0, 4);
    put(0, 4);
    return out;
}

struct SizeCase {
    size_t width;
    size_t height;
    size_t fileSize;
    size_t padding;
};

TEST(ToolsBmp, FilesOfTheToolsSizesByteForByte) {
    TempDir dir;
    // The file size is 1078 + height * (width + padding). For 150 by 2 the padding is 2, giving
    // 1078 + 2 * 152 = 1382.
    const SizeCase cases[] = {
        {144, 64, 10294, 0}, {150, 2, 1382, 2}, {3, 3, 1090, 1}, {1, 1, 1082, 3}};
    for (const SizeCase& c : cases) {
        // The path is reused and the first image is the largest, so the exact size checks also
        // show that an older, longer file is cut down.
        const std::string path = dir.file("image.bmp");
        const std::vector<uint8_t> pixels = bmpPattern(c.width, c.height);
        ASSERT_EQ(writeBmpCore(path.c_str(), c.width, c.height, pixels.data()), 0u);
        const std::vector<uint8_t> file = fileBytes(path);
        ASSERT_EQ(file.size(), c.fileSize) << c.width;
        const std::vector<uint8_t> headers =
            expectedHeaders(static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height),
                            static_cast<uint32_t>(c.fileSize));
        EXPECT_TRUE(std::equal(headers.begin(), headers.end(), file.begin())) << c.width;
        for (size_t i = 0; i < 256; ++i) {
            // A grey palette entry repeats its index in three bytes and leaves the fourth zero, so
            // entry 200 reads as 0x00C8C8C8.
            EXPECT_EQ(le32(file, 54 + 4 * i), i * 0x010101u) << i;
        }
        const size_t stride = c.width + c.padding;
        // Rows are expected in the order given, without flipping. Under a positive height, the
        // bitmap format shows the first stored row at the bottom.
        for (size_t row = 0; row < c.height; ++row) {
            const uint8_t* stored = file.data() + 1078 + row * stride;
            EXPECT_EQ(memcmp(stored, pixels.data() + row * c.width, c.width), 0) << row;
            for (size_t p = 0; p < c.padding; ++p) {
                EXPECT_EQ(stored[c.width + p], 0) << row;
            }
        }
    }
}

TEST(ToolsBmp, PreparedHeaders) {
    tagBITMAPFILEHEADER file;
    tagBITMAPINFOHEADER info;
    uint8_t table[1024];
    PrepareBmpHeader(150, 2, &file, &info, table);
    // The letters "BM" read as a little-endian 16-bit number.
    EXPECT_EQ(file.bfType, 0x4D42);
    EXPECT_EQ(file.bfSize, 1382u);
    EXPECT_EQ(file.bfOffBits, 1078u);
    EXPECT_EQ(info.biWidth, 150);
    EXPECT_EQ(info.biHeight, 2);
    EXPECT_EQ(info.biBitCount, 8);
    // Entry 200 starts at byte 800 of the table, and byte 803 is its unused fourth byte.
    EXPECT_EQ(table[4 * 200], 200);
    EXPECT_EQ(table[4 * 200 + 3], 0);
}

TEST(ToolsBmp, RoundTrip) {
    TempDir dir;
    const std::string path = dir.file("round.bmp");
    // These widths need 0, 2 and 1 padding bytes, so the reader has to strip padding to give back
    // tightly packed rows.
    for (const auto& [width, height] : {std::pair<size_t, size_t>{144, 64}, {150, 2}, {7, 5}}) {
        const std::vector<uint8_t> pixels = bmpPattern(width, height);
        ASSERT_EQ(writeBmpCore(path.c_str(), width, height, pixels.data()), 0u);
        // The three surplus bytes show that the length is lowered to the image size and that the
        // last byte of the buffer stays untouched.
        std::vector<uint8_t> back(width * height + 3, 0xEE);
        size_t length = back.size();
        ASSERT_EQ(readBmpCore(path.c_str(), width, height, back.data(), &length), 0u);
        EXPECT_EQ(length, width * height);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), back.begin())) << width;
        EXPECT_EQ(back.back(), 0xEE);
    }
}

TEST(ToolsBmp, ReaderBufferRule) {
    size_t length = 0;
    // A null buffer asks for the size only. The answer, 150 * 2 = 300, comes without opening the
    // file, so a missing path does not matter.
    EXPECT_EQ(readBmpCore("/nonexistent/image.bmp", 150, 2, nullptr, &length), 0u);
    EXPECT_EQ(length, 300u);
    std::vector<uint8_t> buffer(299);
    length = buffer.size();
    // One byte short is refused before the file is looked for, and the needed length is reported.
    EXPECT_EQ(readBmpCore("/nonexistent/image.bmp", 150, 2, buffer.data(), &length),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 300u);
    buffer.resize(300);
    // The length is still 300 from the refused call, which matches the resized buffer, so now the
    // missing file decides the result.
    EXPECT_EQ(readBmpCore("/nonexistent/image.bmp", 150, 2, buffer.data(), &length),
              cosret::FILE_NOT_FOUND);
    EXPECT_EQ(readBmpCore("/nonexistent/image.bmp", 150, 2, buffer.data(), nullptr),
              cosret::ARGUMENTBAD);
}

TEST(ToolsBmp, AShortFileIsReported) {
    TempDir dir;
    const std::string path = dir.file("short.bmp");
    const std::vector<uint8_t> pixels = bmpPattern(150, 2);
    ASSERT_EQ(writeBmpCore(path.c_str(), 150, 2, pixels.data()), 0u);
    std::vector<uint8_t> back(300);
    // The sizes shrink so one file serves every round. 1380 drops just the last row's two padding
    // bytes, 1300 cuts into the second row, 1000 into the palette, and 0 leaves no header.
    for (const off_t size : {off_t{1380}, off_t{1300}, off_t{1000}, off_t{0}}) {
        ASSERT_EQ(truncate(path.c_str(), size), 0);
        // The length is both input and output, so it is set again for each attempt.
        size_t length = back.size();
        EXPECT_EQ(readBmpCore(path.c_str(), 150, 2, back.data(), &length), cosret::FILE_NOT_FOUND)
            << size;
    }
}

TEST(ToolsBmp, AFailedWriteIsReported) {
    const std::vector<uint8_t> pixels = bmpPattern(144, 64);
    // /dev/full can be opened but reports a full disk when data reaches it, so the error appears
    // only on writing or flushing.
    EXPECT_EQ(writeBmpCore("/dev/full", 144, 64, pixels.data()), cosret::FILE_NOT_FOUND);
    EXPECT_EQ(writeBmpCore("/nonexistent/dir/image.bmp", 144, 64, pixels.data()),
              cosret::FILE_NOT_FOUND);
    EXPECT_EQ(writeBmpCore(nullptr, 144, 64, pixels.data()), cosret::ARGUMENTBAD);
}

// The names come from the clock, so each test has a directory of its own.
class ToolsBmpInWorkingDir : public toolstest::InTempWorkingDir {
  protected:
    // Gives a name only when the directory holds exactly one file, so it must be called before a
    // test writes anything else there.
    std::string onlyFile() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        return names.size() == 1 ? names[0] : std::string();
    }
};

TEST_F(ToolsBmpInWorkingDir, NamedByTheClockAndEncipheredWhenAsked) {
    const std::vector<uint8_t> pixels = bmpPattern(144, 64);
    const time_t before = time(nullptr);
    ASSERT_EQ(writeBmpEx(144, 64, pixels.data(), true), 0u);
    const time_t after = time(nullptr);
    const std::string name = onlyFile();
    ASSERT_EQ(name.rfind("finger_", 0), 0u) << name;
    ASSERT_EQ(name.substr(name.size() - 4), ".bmp");
    // Skips the seven characters of "finger_"; stol then stops at the dot of the extension.
    const long stamp = std::stol(name.substr(7));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);

    ASSERT_EQ(writeBmpCore("plain.bmp", 144, 64, pixels.data()), 0u);
    const std::vector<uint8_t> plain = fileBytes("plain.bmp");
    const std::vector<uint8_t> enciphered = fileBytes(name);
    // Padding is added even to a whole number of blocks. Here 10294 bytes hold 643 full blocks of
    // 16, so the result is 644 * 16 = 10304.
    EXPECT_EQ(enciphered.size(), (plain.size() / 16 + 1) * 16);
    EXPECT_NE(std::vector<uint8_t>(enciphered.begin(), enciphered.begin() + 2),
              std::vector<uint8_t>(plain.begin(), plain.begin() + 2));
    ASSERT_EQ(decryptFile(name.c_str(), "back.bmp"), 0u);
    EXPECT_EQ(fileBytes("back.bmp"), plain);
}

TEST_F(ToolsBmpInWorkingDir, PlainWhenNotAsked) {
    const std::vector<uint8_t> pixels = bmpPattern(150, 2);
    ASSERT_EQ(writeBmp(150, 2, pixels.data()), 0u);
    const std::vector<uint8_t> file = fileBytes(onlyFile());
    // Asserted rather than expected, because file[0] below must exist.
    ASSERT_EQ(file.size(), 1382u);
    EXPECT_EQ(file[0], 'B');
}

}  // namespace
