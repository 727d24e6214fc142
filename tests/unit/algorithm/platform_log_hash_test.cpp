/*
 * Checks the line format and level filter of the logger, and the 16-byte folding hash with its
 * byte sum. The log tests capture standard output around a call and compare the text, so
 * g_log_level has to be set before the capture; the fixture saves the global level and puts it
 * back after each test. The hash tests derive their expected bytes from HASH_TBL itself, so they
 * do not depend on what the table contains.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "algorithm/platform/plat_log_linux.h"
#include "algorithm/platform/roro_hash.h"

namespace {

class AlgoPlatformLog : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = g_log_level; }
    void TearDown() override { g_log_level = saved_; }

    // Takes a plain function pointer, so a lambda passed in cannot capture; what it needs is built
    // inside it.
    static std::string printed(void (*write)()) {
        ::testing::internal::CaptureStdout();
        write();
        return ::testing::internal::GetCapturedStdout();
    }

  private:
    uint32_t saved_ = 0;
};

TEST_F(AlgoPlatformLog, LevelBelowTheGlobalLevelIsSilent) {
    // The global level is an inclusive lower bound: at 4, a level 3 line is dropped and a level 4
    // line is printed.
    g_log_level = 4;
    EXPECT_EQ(printed([] { output_log(3, "ETS-ALGOAPI", "f.cpp", "fn", 7, "990101==>%s", "x"); }),
              "");
    EXPECT_EQ(printed([] { output_log(4, "ETS-ALGOAPI", "f.cpp", "fn", 7, "990101==>%s", "x"); }),
              "[f.cpp] [fn:7] 990101==>x \n");
}

TEST_F(AlgoPlatformLog, ErrorLevelCarriesItsPrefixAndNullFormatPrintsNothing) {
    g_log_level = 4;
    EXPECT_EQ(printed([] { output_log(6, "T", "g3.cpp", "run", 12, "990702==>"); }),
              "ERROR !! [g3.cpp] [run:12] 990702==> \n");
    EXPECT_EQ(printed([] { output_log(6, "T", "g3.cpp", "run", 12, nullptr); }), "");
}

TEST_F(AlgoPlatformLog, LongMessageIsCutAt1023Characters) {
    g_log_level = 4;
    const std::string out = printed([] {
        const std::string text(2000, 'a');
        output_log(4, "T", "f", "g", 1, "%s", text.c_str());
    });
    // Only the formatted message is cut; the prefix and the closing blank and newline come on top
    // of the 1023 characters.
    EXPECT_EQ(out, "[f] [g:1] " + std::string(1023, 'a') + " \n");
}

TEST_F(AlgoPlatformLog, SetDebugLevelAnnouncesTheChangeBeforeMakingIt) {
    g_log_level = 4;
    // The announcement is filtered by the old level, 4, so it is printed although level 7 would
    // hide it.
    EXPECT_EQ(printed([] { set_debug_level(7); }), "ERROR !! [] [:0] set_debug_level 4 -> 7 \n");
    EXPECT_EQ(g_log_level, 7u);
    // An error line is now below the level and the next announcement is silent.
    EXPECT_EQ(printed([] { set_debug_level(3); }), "");
    EXPECT_EQ(g_log_level, 3u);
}

TEST_F(AlgoPlatformLog, TraceLinesNameTheSourceFileAndFunction) {
    g_log_level = 3;
    const std::string out =
        printed([] { ALGO_LOG(ALGO_LOG_TRACE, "ETS-ALGOAPI", "990701==>%d", 5); });
    // rfind with position 0 matches only at the start. The function is named operator() because
    // the macro expands inside the lambda.
    EXPECT_EQ(out.rfind("[platform_log_hash_test.cpp] [operator():", 0), 0u) << out;
    EXPECT_NE(out.find("] 990701==>5 \n"), std::string::npos) << out;
}

TEST(AlgoPlatformHash, StartStateAndFolding) {
    unsigned char out[16];
    roro_hash("ignored", 0, out);
    // A zero or negative length reads no data and leaves the start state as the result.
    EXPECT_EQ(std::memcmp(out, HASH_TBL, 16), 0);
    roro_hash("ignored", -5, out);
    EXPECT_EQ(std::memcmp(out, HASH_TBL, 16), 0);

    const unsigned char zeros[16] = {};
    roro_hash(zeros, 16, out);
    EXPECT_EQ(std::memcmp(out, HASH_TBL, 16), 0);

    const unsigned char ff = 0xFF;
    roro_hash(&ff, 1, out);
    EXPECT_EQ(out[0], static_cast<unsigned char>(~HASH_TBL[0]));
    EXPECT_EQ(std::memcmp(out + 1, HASH_TBL + 1, 15), 0);

    // Byte i folds into position i mod 16: bytes 3 and 19 cancel each other.
    unsigned char data[20] = {};
    data[3] = 0x5A;
    data[19] = 0x5A;
    data[17] = 0x01;
    roro_hash(data, 20, out);
    EXPECT_EQ(out[3], HASH_TBL[3]);
    EXPECT_EQ(out[1], HASH_TBL[1] ^ 0x01);
}

TEST(AlgoPlatformHash, HashValueIsTheByteSum) {
    int sum = 0;
    for (unsigned char byte : HASH_TBL) {
        sum += byte;
    }
    EXPECT_EQ(hash_value(nullptr, 0), sum);
    unsigned char all[16];
    for (int i = 0; i < 16; ++i) {
        // Folding a byte with its complement gives 0xFF at each of the 16 positions, hence the sum
        // 16 * 255 = 4080.
        all[i] = static_cast<unsigned char>(~HASH_TBL[i]);
    }
    EXPECT_EQ(hash_value(all, 16), 16 * 255);
}

}  // namespace
