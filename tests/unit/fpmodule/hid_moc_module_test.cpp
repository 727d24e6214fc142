/*
 * Checks the HID family of the linked module for the time limits its transfers carry and for the
 * requests it refuses. The tests call the family's API and then look at what reached the link:
 * limits() reduces the recorded exchanges to their timeouts, while an empty bodies shows that a
 * request was refused before any command went out.
 */
#include "tests/unit/fpmodule/LinkedModuleTestSupport.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using linkedtest::Bytes;

class HidMOCTest : public linkedtest::LinkedModuleTest<linkedtest::HidFamily> {
  protected:
    // The time limit of every transfer since the last clear.
    std::vector<uint64_t> limits() const {
        std::vector<uint64_t> found;
        for (const emu::HostCall& call : devicetest::exchangeCalls(family.link)) {
            // A transfer whose limit is switched off counts as 0, whatever its timeout field
            // holds; the enrol state row below relies on this.
            found.push_back(call.control.timeoutEnabled != 0 ? call.control.timeout : 0);
        }
        return found;
    }
};

TEST_F(HidMOCTest, TheMatchStateAndTheAbortCarryTheirOwnTimeLimits) {
    struct LimitCase {
        const char* name;
        std::function<COSAPI_RET()> call;
        uint64_t limit;
    };
    unsigned long count = 0;
    const LimitCase cases[] = {
        {"match state",
         [&] { return family.api.getVerifyFPState(device(), nullptr, nullptr, nullptr, &count); },
         900},
        {"abort", [&] { return family.api.abortFP(device(), nullptr); }, 1000},
        {"enrol state",
         [&] { return family.api.getEnrollFPState(device(), nullptr, nullptr, nullptr); }, 0},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        family.link.clear();
        c.call();
        const std::vector<uint64_t> found = limits();
        // Without this check the loop would pass when the call had sent nothing at all.
        ASSERT_FALSE(found.empty());
        for (uint64_t limit : found) {
            EXPECT_EQ(limit, c.limit);
        }
    }
}

TEST_F(HidMOCTest, TheCallersLimitHoldsExceptForImages) {
    ctx.timeoutEnabled = 1;
    ctx.timeout = 700;
    unsigned long count = 0;
    family.api.getVerifyFPState(device(), &ctx, nullptr, nullptr, &count);
    family.api.calibrateFP(device(), &ctx);
    for (uint64_t limit : limits()) {
        EXPECT_EQ(limit, 700u);
    }
    // Drops the transfers made under 700, so that the next loop sees those of the image alone,
    // which carry 60000 although ctx still says 700.
    family.link.clear();
    fingers().touch("thumb");
    unsigned long length = 0;
    ASSERT_EQ(family.api.getSensorImage(device(), &ctx, 0, nullptr, &length), cosret::OK);
    for (uint64_t limit : limits()) {
        EXPECT_EQ(limit, 60000u);
    }
}

TEST_F(HidMOCTest, ImagesInBlocksAreNotOffered) {
    unsigned long length = 0;
    EXPECT_EQ(family.api.getSensorImage(device(), &ctx, 3, nullptr, &length),
              cosret::NOT_SUPPORTED);
    EXPECT_TRUE(bodies.empty());
}

TEST_F(HidMOCTest, ListMatchNeedsTheCapability) {
    family.transport.m_feature = nullptr;
    _COSAPI_VerifyFPMessage byList{};
    byList.mode = COSAPI_VERIFY_LIST;
    EXPECT_EQ(family.api.verifyFP(device(), &ctx, &byList), cosret::NOT_SUPPORTED);
    EXPECT_TRUE(bodies.empty());
}

}  // namespace
