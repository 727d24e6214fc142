// The sensor image upload in blocks of the serial and mass-storage modules.
#include <algorithm>

#include "tests/unit/fpmodule/LinkedModuleTestSupport.h"

namespace {

using linkedtest::Bytes;

constexpr uint8_t kPrepare = 0x46;
// One command serves two requests, told apart by the two bytes after it: 0x00 0x00 asks whether
// the image is ready, and 0x01 with an index asks for that block.
constexpr uint8_t kStep = 0x47;
constexpr uint8_t kBlockAbort = 0xF2;
constexpr unsigned char kBlockType = 3;

// Builds a reply as the module sends it: a status byte of 0x00, then the data. With empty data it
// is the status alone.
Bytes okWith(const Bytes& data) {
    Bytes reply(1 + data.size(), 0x00);
    std::copy(data.begin(), data.end(), reply.begin() + 1);
    return reply;
}

Bytes filled(size_t n, uint8_t value) {
    return Bytes(n, value);
}

// The base class depends on Family, so the compiler does not look into it for plain names; its
// members have to be reached through this->.
template <class Family>
class LinkedBlockImageTest : public linkedtest::LinkedModuleTest<Family> {
  protected:
    COSAPI_RET upload(unsigned char* buffer, unsigned long* length) {
        return this->api().getSensorImage(this->device(), &this->ctx, kBlockType, buffer, length);
    }
    // The module answers the steps of an upload in turn: readiness answers, then blocks.
    void uploadAnswers(std::vector<Bytes> steps) { this->answerInTurn(kStep, std::move(steps)); }
};

using BlockImageFamilies = ::testing::Types<linkedtest::SerialFamily, linkedtest::CorbyFamily>;
TYPED_TEST_SUITE(LinkedBlockImageTest, BlockImageFamilies);

TYPED_TEST(LinkedBlockImageTest, TheBlocksOfTheFingerThereMakeTheImage) {
    this->fingers().touch("thumb");
    // The module's whole image of the finger, as it answers 0x45.
    const Bytes whole = *this->module.answer({0x45});
    // The first byte of the answer is its status and does not belong to the image.
    const Bytes expected(whole.begin() + 1, whole.end());
    unsigned long length = expected.size();
    std::vector<unsigned char> image(length);
    ASSERT_EQ(this->upload(image.data(), &length), cosret::OK);
    EXPECT_EQ(length, expected.size());
    EXPECT_EQ(image, expected);
    // Prepare, readiness, five blocks of at most 3400 bytes, abort.
    EXPECT_EQ(this->commands(),
              Bytes({kPrepare, kStep, kStep, kStep, kStep, kStep, kStep, kBlockAbort}));
    EXPECT_EQ(this->bodies[1], Bytes({kStep, 0x00, 0x00}));
    // Block indexes count from 0, so bodies[2] to bodies[6] ask for blocks 0 to 4 and the fifth
    // carries 0x04.
    EXPECT_EQ(this->bodies[6], Bytes({kStep, 0x01, 0x04}));
}

TYPED_TEST(LinkedBlockImageTest, ReadinessIsAskedAgainWhileTheModuleWaits) {
    // 0xE0 and 0xE7 both mean that readiness must be asked again; the third answer announces two
    // blocks. Three readiness steps and two blocks make the five kStep commands below. A null
    // buffer still runs the whole upload and gets the length, 3400 + 1000 = 4400.
    this->uploadAnswers(
        {{0xE0}, {0xE7}, okWith({0x02}), okWith(filled(3400, 0x11)), okWith(filled(1000, 0x22))});
    unsigned long length = 0;
    ASSERT_EQ(this->upload(nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 4400u);
    EXPECT_EQ(this->commands(), Bytes({kPrepare, kStep, kStep, kStep, kStep, kStep, kBlockAbort}));
}

TYPED_TEST(LinkedBlockImageTest, EveryEndingSendsTheAbort) {
    struct EndCase {
        const char* name;
        std::vector<Bytes> steps;
        COSAPI_RET ret;
    };
    const EndCase cases[] = {
        {"oversized block", {okWith({0x01}), okWith(filled(3401, 0x11))}, cosret::IN_DATA_INVALID},
        {"no block count", {{0x00}}, cosret::IN_DATA_INVALID},
        {"bad image", {{0xE6}}, cosret::DEV_FP_BAD_IMAGE},
        {"refused block",
         {okWith({0x02}), okWith(filled(10, 0x11)), {0xF2}},
         cosret::DEV_FP_COMMON_ERROR},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        this->bodies.clear();
        // Hands the answers back to the emulated module, so that no step scripted for the case
        // before is left when this case lays its own over it.
        this->handler = [this](const Bytes& body) { return this->module.answer(body); };
        this->uploadAnswers(c.steps);
        unsigned long length = 100000;
        std::vector<unsigned char> image(length, 0x5A);
        EXPECT_EQ(this->upload(image.data(), &length), c.ret);
        // A failed upload leaves length and buffer as they were. In the refused block case ten
        // bytes of 0x11 have already come, yet image[0] is still 0x5A, so the blocks do not go
        // into the caller's buffer as they arrive.
        EXPECT_EQ(length, 100000u);
        EXPECT_EQ(image[0], 0x5A);
        EXPECT_EQ(this->commands().back(), kBlockAbort);
    }
}

TYPED_TEST(LinkedBlockImageTest, NoBlocksMakeAnEmptyImage) {
    // A count of 0 is a valid answer, unlike the reply without a count above: no block is asked
    // for, and length drops from 16 to 0.
    this->uploadAnswers({okWith({0x00})});
    unsigned long length = 16;
    unsigned char image[16] = {};
    ASSERT_EQ(this->upload(image, &length), cosret::OK);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(this->commands(), Bytes({kPrepare, kStep, kBlockAbort}));
}

TYPED_TEST(LinkedBlockImageTest, AShortBufferKeepsItsLength) {
    this->uploadAnswers({okWith({0x01}), okWith(filled(300, 0x11))});
    unsigned long length = 299;
    std::vector<unsigned char> image(length);
    // The image has 300 bytes and the room is 299. The length needed is not reported here; a
    // caller learns it by passing a null buffer.
    EXPECT_EQ(this->upload(image.data(), &length), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 299u);
    EXPECT_EQ(this->commands().back(), kBlockAbort);
}

TYPED_TEST(LinkedBlockImageTest, AFailedPrepareEndsTheUpload) {
    this->answer(kPrepare, {0xFC});
    unsigned long length = 0;
    EXPECT_EQ(this->upload(nullptr, &length), cosret::COMMAND_INVALID);
    // The abort goes out even though the module refused the prepare and no step was sent.
    EXPECT_EQ(this->commands(), Bytes({kPrepare, kBlockAbort}));
}

}  // namespace
