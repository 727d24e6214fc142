/*
 * Tests the learning calls around enrolled templates: picking the images of a burst worth trying,
 * collecting verified probes in a cache, rewriting a packed template from a burst, and learning
 * from an image while an enrolment is open. The tests own the buffers and pass them in with their
 * lengths; besides the return code, several check that a refused call leaves buffers, lengths and
 * counts as they were. The session fixture provides the enrolled template and the enrolment
 * context.
 */
#include <gtest/gtest.h>

#include <vector>

#include "algorithm/api/g3api_enroll.h"
#include "algorithm/api/g3api_relearn.h"
#include "algorithm/match/qm_lib.h"
#include "unit/algorithm/session_test_util.h"
#include "unit/algorithm/swipe_test_util.h"

namespace {

using session_util::Bytes;
using session_util::kHeight;
using session_util::kWidth;
using session_util::touchOf;

// Takes the image by value, so that extraction, which gets a writable pointer, works on a copy and
// the caller's pixels stay as they are for the call under test.
int coverageOf(Bytes image) {
    qm_option* option = qm_alloc_option();
    option->block_quality = 1;
    option->smooth_kind = 1;
    qm_features set{};
    qm_extract(image.data(), kWidth, kHeight, &set, option);
    qm_free_option(option);
    return set.busy_percent;
}

// The result points into the images, so they must outlive it and must not be resized while it is
// in use.
std::vector<unsigned char*> pointers(std::vector<Bytes>& images) {
    std::vector<unsigned char*> out;
    for (Bytes& image : images) {
        out.push_back(image.data());
    }
    return out;
}

TEST(AlgoTryIndex, CountsOutsideTwoToThirtyFive) {
    std::vector<Bytes> images(36, Bytes(static_cast<size_t>(kWidth) * kHeight, 90));
    std::vector<unsigned char*> list = pointers(images);
    // 0xEE is neither 0 nor 1, so a flag that was never written can be told from one that was.
    std::vector<unsigned char> flags(36, 0xEE);
    // 36 images are one too many: the call returns 104 and writes no flag. A single image returns
    // 101, as a successful search does, and only its own flag is set.
    EXPECT_EQ(g3api_find_try_index(list.data(), kWidth, kHeight, 36, flags.data()), 104);
    EXPECT_EQ(flags, std::vector<unsigned char>(36, 0xEE));
    EXPECT_EQ(g3api_find_try_index(list.data(), kWidth, kHeight, 1, flags.data()), 101);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0xEE);
    EXPECT_EQ(g3api_find_try_index(nullptr, kWidth, kHeight, 3, flags.data()), G3_ERR_NULL);
    EXPECT_EQ(g3api_find_try_index(list.data(), kWidth, kHeight, 3, nullptr), G3_ERR_NULL);
}

// Images 0 and 1 match closely, image 2 is of another finger: the better
// covered of 0 and 1 (0 on a tie) is worth trying, the last never is.
TEST(AlgoTryIndex, TheBestCoveredImageOfAWellMatchingRunIsFlagged) {
    const fpsynth::GreyImage print = swipe_util::bigPrintOf(7);
    std::vector<Bytes> images = {swipe_util::windowOf(print, 30, 40),
                                 swipe_util::windowOf(print, 31, 42), touchOf(3, 1)};
    std::vector<unsigned char*> list = pointers(images);
    std::vector<unsigned char> flags(3, 0xEE);
    ASSERT_EQ(g3api_find_try_index(list.data(), kWidth, kHeight, 3, flags.data()), 101);
    // The expected index is measured, not fixed, so the test does not assume which window has the
    // better coverage. With two candidates, 1 - expected is the other one.
    const int expected = coverageOf(images[1]) > coverageOf(images[0]) ? 1 : 0;
    EXPECT_EQ(flags[expected], 1);
    EXPECT_EQ(flags[1 - expected], 0);
    EXPECT_EQ(flags[2], 0);
}

class AlgoRelearn : public session_util::SessionTest {};

TEST_F(AlgoRelearn, ACacheStartsEmptyAndTakesVerifiedProbes) {
    Bytes buffer(G3_ENROLL_TEMPLATE_BUFFER);
    // An empty cache has length 0 and no views, but it already needs a buffer. The record only
    // points to that buffer, which has to outlive it.
    g3_cache_record cache{0, 0, buffer.data()};
    Bytes probe = session_util::verifyTemplateOf(touchOf(4, 2));
    ASSERT_FALSE(probe.empty());
    g3_verify_template_record verified{probe.data(), static_cast<int32_t>(probe.size())};
    // Each refusal has its own cause: a limit of 65, a null cache, a cache without a buffer, and a
    // length one byte beyond the template buffer. The valid probe is the same throughout, so it
    // cannot be the reason.
    EXPECT_EQ(g3api_cache_add(&cache, &verified, 65), G3_ERR_OUTPUT);
    EXPECT_EQ(g3api_cache_add(nullptr, &verified, 4), G3_ERR_NULL);
    g3_cache_record no_buffer{0, 0, nullptr};
    EXPECT_EQ(g3api_cache_add(&no_buffer, &verified, 4), G3_ERR_EXTRACT);
    g3_cache_record too_long{G3_ENROLL_TEMPLATE_BUFFER + 1, 1, buffer.data()};
    EXPECT_EQ(g3api_cache_add(&too_long, &verified, 4), G3_ERR_CACHE_RECORD);
    EXPECT_EQ(cache.view_count, 0);

    ASSERT_EQ(g3api_cache_add(&cache, &verified, 4), G3_OK);
    EXPECT_EQ(cache.view_count, 1);
    EXPECT_GT(cache.length, 0);
    Bytes other = session_util::verifyTemplateOf(touchOf(8, 5));
    g3_verify_template_record second{other.data(), static_cast<int32_t>(other.size())};
    ASSERT_EQ(g3api_cache_add(&cache, &second, 4), G3_OK);
    EXPECT_EQ(cache.view_count, 2);
}

// A limit the cache cannot hold any view under is refused, not taken as done.
TEST_F(AlgoRelearn, ACacheLimitBelowOneIsRefused) {
    Bytes buffer(G3_ENROLL_TEMPLATE_BUFFER);
    g3_cache_record cache{0, 0, buffer.data()};
    Bytes probe = session_util::verifyTemplateOf(touchOf(4, 2));
    ASSERT_FALSE(probe.empty());
    g3_verify_template_record verified{probe.data(), static_cast<int32_t>(probe.size())};
    for (int limit : {0, -1}) {
        EXPECT_EQ(g3api_cache_add(&cache, &verified, limit), G3_ERR_OUTPUT) << limit;
    }
    EXPECT_EQ(cache.view_count, 0);
    EXPECT_EQ(cache.length, 0);
    // 1 is the smallest limit accepted and leaves room for just this view. Using the same cache
    // also shows that the refusals before it did no damage.
    EXPECT_EQ(g3api_cache_add(&cache, &verified, 1), G3_OK);
    EXPECT_EQ(cache.view_count, 1);
}

TEST_F(AlgoRelearn, ABurstOfTheSameFingerRewritesTheTemplate) {
    Bytes packed = enrolFinger(11);
    ASSERT_FALSE(packed.empty());
    // Sized for the largest template and not for the packed one, because learning writes its
    // result back into the same buffer and that result may be longer.
    Bytes buffer(G3_ENROLL_TEMPLATE_MAX);
    std::copy(packed.begin(), packed.end(), buffer.begin());
    int length = static_cast<int>(packed.size());
    std::vector<Bytes> images = {touchOf(11, 30), touchOf(11, 31)};
    std::vector<unsigned char*> list = pointers(images);
    EXPECT_EQ(g3api_try_match_learning(list.data(), kWidth, kHeight, 2, buffer.data(), &length),
              G3_OK);
    EXPECT_GT(length, 0);
    EXPECT_EQ(g3api_try_match_learning(list.data(), kWidth, kHeight, 2, buffer.data(), nullptr),
              G3_ERR_NULL);
    // The length is read as well as written: 10 bytes are too few for the template, so the call
    // fails with a negative code and leaves the length at 10.
    int short_length = 10;
    EXPECT_LT(
        g3api_try_match_learning(list.data(), kWidth, kHeight, 2, buffer.data(), &short_length), 0);
    EXPECT_EQ(short_length, 10);
}

// Memory that runs out for an image ends the burst with -1000 and writes
// nothing back; it is no image without features.
TEST_F(AlgoRelearn, ABurstImageWithoutMemoryEndsTheBurst) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer stops on an oversized request by design";
#endif
    Bytes packed = enrolFinger(11);
    ASSERT_FALSE(packed.empty());
    Bytes buffer(G3_ENROLL_TEMPLATE_MAX);
    std::copy(packed.begin(), packed.end(), buffer.begin());
    // Copies the whole buffer, including the unused tail, so that a write anywhere in it is
    // noticed.
    const Bytes before = buffer;
    int length = static_cast<int>(packed.size());
    unsigned char pixel = 0;
    // One real pixel is enough only because the allocation has to fail before any pixel is read;
    // the claimed image would take 2^30 * 2^30 = 2^60 bytes.
    unsigned char* images[] = {&pixel};
    constexpr int kHuge = 1 << 30;  // no copy of such an image can be allocated
    EXPECT_EQ(g3api_try_match_learning(images, kHuge, kHuge, 1, buffer.data(), &length),
              G3_ERR_NO_MEMORY);
    EXPECT_EQ(length, static_cast<int>(packed.size()));
    EXPECT_EQ(buffer, before);
}

// A template under construction that cannot be copied for the match is a
// failure, not an examined image.
TEST_F(AlgoRelearn, AnEnrolmentTemplateThatCannotBeCopiedIsAFailure) {
    void* context = openEnrolment();
    g3_enroll_context* c = static_cast<g3_enroll_context*>(context);
    // A result has to be in place already, since it is the copy of this template that the test
    // makes fail.
    c->environment->result = g3_alloc_enroll_feature(1);
    ASSERT_NE(c->environment->result, nullptr);
    c->environment->result->view_count = -1;  // refused by the copy
    Bytes touch = touchOf(2, 1);
    int percentage = -7;
    int progress = 0;
    EXPECT_EQ(g3api_enroll_learning(touch.data(), kWidth, kHeight, context, &percentage, &progress),
              G3_ERR_BUFFER_MEMORY);
    // Puts a valid count back, as the negative one served only to make the copy fail and the
    // context is still in use by the fixture.
    c->environment->result->view_count = 0;
}

TEST_F(AlgoRelearn, AnEnrolmentImageWithFewPointsReportsTheLastProgress) {
    void* context = openEnrolment();
    Bytes strip = session_util::stripOf(touchOf(2, 0), 6);
    int percentage = -7;
    int progress = 0;
    // The percentage starts at -7, so a 37 afterwards can only have come from this global.
    g_last_percentage = 37;
    const int result =
        g3api_enroll_learning(strip.data(), kWidth, kHeight, context, &percentage, &progress);
    EXPECT_EQ(result, G3_TOO_FEW_POINTS);
    EXPECT_EQ(percentage, 37);
    Bytes touch = touchOf(2, 1);
    // The same context takes a normal touch next, so an image with too few points does not end the
    // enrolment.
    EXPECT_EQ(g3api_enroll_learning(touch.data(), kWidth, kHeight, context, &percentage, &progress),
              G3_ENROLL_MORE);
    // The block has the right size but only zero bytes, so the call has to reject it by its
    // contents and not by a null pointer.
    char not_a_context[sizeof(g3_enroll_context)] = {};
    EXPECT_EQ(
        g3api_enroll_learning(touch.data(), kWidth, kHeight, not_a_context, &percentage, &progress),
        G3_ERR_MALFORMED);
}

}  // namespace
