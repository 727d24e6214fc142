/*
 * Checks that checkObjects reports a missing transport ahead of a missing parser, and that it
 * takes the parser as a unique_ptr or as a raw pointer.
 */
#include <gtest/gtest.h>

#include <memory>

#include "COSAPI/DeviceObjectsCheck.h"

namespace {

struct Link {};
struct Parser {};

TEST(DeviceObjectsCheck, TransportIsCheckedBeforeParser) {
    Link link;
    const std::unique_ptr<Parser> none;
    const auto parser = std::make_unique<Parser>();
    const Link* noLink = nullptr;
    // Both objects are missing here, so the result shows which check runs first.
    EXPECT_EQ(cosret::checkObjects(noLink, none), cosret::BASEAPI_INVALID);
    EXPECT_EQ(cosret::checkObjects(noLink, parser), cosret::BASEAPI_INVALID);
    EXPECT_EQ(cosret::checkObjects(&link, none), cosret::RECVPARSER_INVALID);
    EXPECT_EQ(cosret::checkObjects(&link, parser), cosret::OK);
    const Parser* rawParser = parser.get();
    EXPECT_EQ(cosret::checkObjects(&link, rawParser), cosret::OK);
}

}  // namespace
