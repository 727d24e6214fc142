/*
 * Checks how CommonCore hands out its transport and its optional API families. TestCore supplies
 * the transport through getUserBaseAPI, and the tests call getBaseAPI repeatedly to see when that
 * hook runs and what the core keeps. A last test walks through the family getters and expects a
 * null result with OK from each.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include "COSAPI/CommonCore.h"
#include "COSAPI/protocol/BaseAPIEx.h"

namespace {

// A core whose transport can be made to fail; it counts the transports it creates.
class TestCore : public CommonCore {
  public:
    TestCore() : CommonCore(USB_MOC_TR560) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override {
        // The failure is used up by one call: the flag is cleared before returning, so the next
        // call succeeds. The failing path leaves the out pointer and the count untouched.
        if (failNext) {
            failNext = false;
            return cosret::HOST_MEMORY;
        }
        *out = new BaseAPIEx();
        ++created;
        return cosret::OK;
    }
    bool failNext = false;
    int created = 0;
};

TEST(CommonCore, AllGettersShareOneTransport) {
    TestCore core;
    BaseAPIEx* first = nullptr;
    BaseAPIEx* second = nullptr;
    ASSERT_EQ(core.getBaseAPI(&first), cosret::OK);
    ASSERT_EQ(core.getBaseAPI(&second), cosret::OK);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // One creation for two successful calls shows that the second answer came from the core's
    // cache.
    EXPECT_EQ(core.created, 1);
    EXPECT_EQ(core.getBaseAPI(nullptr), cosret::ARGUMENTBAD);
    delete first;  // the core never owns it
}

TEST(CommonCore, AFailedTransportLeavesTheCacheEmpty) {
    TestCore core;
    core.failNext = true;
    BaseAPIEx* transport = nullptr;
    EXPECT_EQ(core.getBaseAPI(&transport), cosret::HOST_MEMORY);
    EXPECT_EQ(transport, nullptr);
    // The retry has to reach getUserBaseAPI again, so an error must not be remembered as a result.
    ASSERT_EQ(core.getBaseAPI(&transport), cosret::OK);
    EXPECT_NE(transport, nullptr);
    EXPECT_EQ(core.created, 1);
    delete transport;
}

// Calls one getter; a getter that leaves its out pointer set is reported as UNKOWN.
template <typename API>
std::function<COSAPI_RET(bool)> getter(CommonCore& core, COSAPI_RET (CommonCore::*get)(API**)) {
    // The core is captured by reference, so the returned function must not be called after the
    // core is gone.
    return [&core, get](bool given) {
        // Any non-null address will do as a start value, since it is compared and not
        // dereferenced. It exposes a getter that answers OK without clearing the pointer.
        API* p = reinterpret_cast<API*>(&core);
        COSAPI_RET r = (core.*get)(given ? &p : nullptr);
        return given && p != nullptr ? cosret::UNKOWN : r;
    };
}

TEST(CommonCore, FamiliesNotOfferedAreNullWithoutError) {
    TestCore core;
    const std::function<COSAPI_RET(bool)> getters[] = {
        getter(core, &CommonCore::getEWalletAPI), getter(core, &CommonCore::getFPAPI),
        getter(core, &CommonCore::getAuthAPI),    getter(core, &CommonCore::getDevAPI),
        getter(core, &CommonCore::getSKFAPI),     getter(core, &CommonCore::getDiskAPI),
        getter(core, &CommonCore::getTestAPI),    getter(core, &CommonCore::getReaderAPI),
        getter(core, &CommonCore::getTQBNAPI),    getter(core, &CommonCore::getTaxAPI),
        getter(core, &CommonCore::getPrinterAPI), getter(core, &CommonCore::getQBTXAPI),
        getter(core, &CommonCore::getSPIAPI),
    };
    for (size_t i = 0; i < std::size(getters); ++i) {
        EXPECT_EQ(getters[i](true), cosret::OK) << "getter " << i;
        EXPECT_EQ(getters[i](false), cosret::ARGUMENTBAD) << "getter " << i;
    }
    // Asking for a family that is absent must not create a transport as a side effect.
    EXPECT_EQ(core.created, 0);
}

}  // namespace
