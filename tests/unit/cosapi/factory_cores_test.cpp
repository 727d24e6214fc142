/*
 * Builds instances and cores by COS type and checks what they are made of: the transport with its
 * pause and interrupt wait, and the exact classes of the API objects over it. The table tests pass
 * their rows through expectInstances to expectInstance, which gets an instance from the factory,
 * inspects it and releases it. Other tests work on cores directly, where the caller must delete
 * what the getters return. The last one makes the transport fail, to check what becomes of a
 * device API that the caller already holds.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <typeinfo>
#include <utility>

#include "COSAPI/COSFactory.h"
#include "COSAPI/COSInstance.h"
#include "COSAPI/CommonCore.h"
#include "COSAPI/api/DevAPI.h"
#include "COSAPI/cores/WBFFPLoader2Core.h"
#include "COSAPI/cores/WBFModulePureCores.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCAdvFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCDataAdvFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCDataFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCSecureFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOH160FPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOH96FPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOHFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOHG3FPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOSFPModule.h"
#include "COSAPI/management/DevAPI_WBFFPLoader2.h"
#include "COSAPI/management/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/management/DevAPI_WBFMOCFPModulePure.h"
#include "COSAPI/management/DevAPI_WBFMOH160FPModule.h"
#include "COSAPI/management/DevAPI_WBFMOH160FPModulePure.h"
#include "COSAPI/management/DevAPI_WBFMOH96FPModule.h"
#include "COSAPI/management/DevAPI_WBFMOH96FPModulePure.h"
#include "COSAPI/management/DevAPI_WBFMOHFPModule.h"
#include "COSAPI/management/DevAPI_WBFMOHFPModulePure.h"
#include "COSAPI/management/DevAPI_WBFMOHG3FPModule.h"
#include "COSAPI/management/DevAPI_WBFMOHG3FPModulePure.h"
#include "COSAPI/management/DevAPI_WBFMOSFPModule.h"
#include "COSAPI/management/DevAPI_WBFMOSFPModulePure.h"
#include "COSAPI/management/TestAPI_WBFFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"

namespace {

// What a row builds: the transport's pause and interrupt wait, and the exact classes of
// its fingerprint API (none: null) and device API.
struct BuiltCase {
    uint32_t type;
    unsigned long delay;
    bool waitInterrupt;
    const std::type_info* fp;
    const std::type_info* dev;
};

// Builds the instance of one row, compares it and gives it back to the factory, which is why
// nothing is deleted here.
void expectInstance(const BuiltCase& c) {
    COSInstance* instance = nullptr;
    ASSERT_EQ(COSFactory::getCOSInstance(nullptr, static_cast<_COSAPI_COSTYPE>(c.type), &instance),
              cosret::OK);
    // The cast is unchecked, so a row may only name a type whose transport is a BaseAPIEx_WBFKey.
    // The assertion after it detects a missing transport, not one of another class.
    auto* transport = static_cast<BaseAPIEx_WBFKey*>(instance->m_baseAPI);
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->m_delay, c.delay);
    EXPECT_EQ(transport->m_waitInterrupt, c.waitInterrupt);
    cosapitest::expectClass(instance->m_fpAPI, c.fp, "FP");
    cosapitest::expectClass(instance->m_devAPI, c.dev, "Dev");
    cosapitest::expectClass(instance->m_testAPI, &typeid(TestAPI_WBFFPModule), "Test");
    // FP stays in this list for rows without a fingerprint API as well; for those, the class check
    // above has already required null.
    cosapitest::expectOnlyFamilies(*instance, {"FP", "Dev", "Test"});
    COSFactory::releaseCOSInstance(instance);
}

void expectInstances(std::initializer_list<BuiltCase> cases) {
    for (const BuiltCase& c : cases) {
        // Failures are reported from lines that all rows share, so the trace names the type. A
        // failed assertion leaves expectInstance only, and the remaining rows still run.
        SCOPED_TRACE(testing::Message() << std::hex << c.type);
        expectInstance(c);
    }
}

TEST(FactoryCores, InstancesOfTheRawAccessTypes) {
    // 0xC7 and 0xBB build the same device API class with pauses of 10 and 32, so the pause belongs
    // to the type and not to the class.
    expectInstances({
        {0x97, 0, false, nullptr, &typeid(DevAPI_WBFMOCFPModulePure)},
        {0x6C, 0, false, nullptr, &typeid(DevAPI_WBFMOHFPModulePure)},
        {0xC7, 10, false, nullptr, &typeid(DevAPI_WBFMOH96FPModulePure)},
        {0xBB, 32, false, nullptr, &typeid(DevAPI_WBFMOH96FPModulePure)},
        {0xCB, 0, false, nullptr, &typeid(DevAPI_WBFMOH160FPModulePure)},
        {0x4C, 0, false, nullptr, &typeid(DevAPI_WBFMOSFPModulePure)},
    });
}

// The device API is the same throughout, and the fingerprint API tells the types apart. 0xC2 and
// 0xE1 share even that and differ only in the interrupt wait, which 0xE1 alone has.
TEST(FactoryCores, InstancesOfTheMatchOnChipTypes) {
    const std::type_info* dev = &typeid(DevAPI_WBFMOCFPModule);
    expectInstances({
        {0xAC, 10, false, &typeid(FPAPI_WBFMOCFPModule), dev},
        {0xB2, 0, false, &typeid(FPAPI_WBFMOCFPModule), dev},
        {0xC2, 10, false, &typeid(FPAPI_WBFMOCDataFPModule), dev},
        {0xE1, 10, true, &typeid(FPAPI_WBFMOCDataFPModule), dev},
        {0xD1, 10, false, &typeid(FPAPI_WBFMOCDataAdvFPModule), dev},
        {0xD7, 0, false, &typeid(FPAPI_WBFMOCAdvFPModule), dev},
        {0xCD, 10, false, &typeid(FPAPI_WBFMOCSecureFPModule), dev},
        {0xCE, 10, false, &typeid(FPAPI_WBFMOCSecureFPModule), dev},
        {0xE2, 10, false, &typeid(FPAPI_WBFMOCSecureFPModule), dev},
    });
}

// Here the fingerprint and device API change together: each row pairs two classes that no other
// row uses.
TEST(FactoryCores, InstancesOfTheCaptureTypes) {
    expectInstances({
        {0xC5, 10, false, &typeid(FPAPI_WBFMOH96FPModule), &typeid(DevAPI_WBFMOH96FPModule)},
        {0xC9, 0, false, &typeid(FPAPI_WBFMOH160FPModule), &typeid(DevAPI_WBFMOH160FPModule)},
        {0x19, 0, false, &typeid(FPAPI_WBFMOHFPModule), &typeid(DevAPI_WBFMOHFPModule)},
        {0x3F, 0, false, &typeid(FPAPI_WBFMOSFPModule), &typeid(DevAPI_WBFMOSFPModule)},
    });
}

// The types come in pairs with the same pause and fingerprint API, such as 0xAD and 0xAE with 15;
// within a pair only the device API differs, the second type getting the raw-access one.
TEST(FactoryCores, InstancesOfTheHostMatchingTypes) {
    const std::type_info* fp = &typeid(FPAPI_WBFMOHG3FPModule);
    expectInstances({
        {0xAD, 15, false, fp, &typeid(DevAPI_WBFMOHG3FPModule)},
        {0xAE, 15, false, fp, &typeid(DevAPI_WBFMOHG3FPModulePure)},
        {0xB3, 0, false, fp, &typeid(DevAPI_WBFMOHG3FPModule)},
        {0xB4, 0, false, fp, &typeid(DevAPI_WBFMOHG3FPModulePure)},
    });
}

TEST(FactoryCores, GettersMakeNewObjectsOverOneTransport) {
    CommonCore* core = nullptr;
    ASSERT_EQ(COSFactory::getCommonCore(USB_VEIN_ZORVAT_PURE, &core), cosret::OK);
    DevAPI* first = nullptr;
    DevAPI* second = nullptr;
    // A null output pointer is refused with an error code instead of being written through.
    EXPECT_EQ(core->getDevAPI(nullptr), cosret::ARGUMENTBAD);
    ASSERT_EQ(core->getDevAPI(&first), cosret::OK);
    ASSERT_EQ(core->getDevAPI(&second), cosret::OK);
    EXPECT_NE(first, second);
    BaseAPIEx* transport = nullptr;
    BaseAPIEx* again = nullptr;
    ASSERT_EQ(core->getBaseAPI(&transport), cosret::OK);
    ASSERT_EQ(core->getBaseAPI(&again), cosret::OK);
    EXPECT_EQ(transport, again);
    // The address is a marker that is never dereferenced. It shows that a core without a
    // fingerprint API writes null and still returns OK, so callers must test the pointer and not
    // just the result.
    FPAPI* fp = reinterpret_cast<FPAPI*>(0x1);
    EXPECT_EQ(core->getFPAPI(&fp), cosret::OK);
    EXPECT_EQ(fp, nullptr);
    delete first;
    delete second;
    delete core;
    // Deleted once although it was fetched twice, because both getters returned the same object.
    // Deleting the core before it does not free the transport.
    delete transport;
}

// Each raw-access line builds its own device API class, the MOS one with the COS type.
TEST(FactoryCores, TheRawAccessTypesBuildTheirOwnDeviceAPI) {
    const struct {
        uint32_t type;
        const std::type_info* dev;
    } cases[] = {
        {0x97, &typeid(DevAPI_WBFMOCFPModulePure)},   {0x6C, &typeid(DevAPI_WBFMOHFPModulePure)},
        {0xC7, &typeid(DevAPI_WBFMOH96FPModulePure)}, {0xCB, &typeid(DevAPI_WBFMOH160FPModulePure)},
        {0x4C, &typeid(DevAPI_WBFMOSFPModulePure)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type);
        COSInstance* instance = nullptr;
        ASSERT_EQ(
            COSFactory::getCOSInstance(nullptr, static_cast<_COSAPI_COSTYPE>(c.type), &instance),
            cosret::OK);
        // typeid of a dereferenced pointer gives the exact class of the object, so a subclass
        // would not pass. A null pointer here would throw std::bad_typeid.
        EXPECT_EQ(typeid(*instance->m_devAPI), *c.dev);
        EXPECT_EQ(typeid(*instance->m_testAPI), typeid(TestAPI_WBFFPModule));
        COSFactory::releaseCOSInstance(instance);
    }
}

// The loader rows hand their pause to the core, which hands it to the transport.
TEST(FactoryCores, TheLoaderTakesThePauseOfItsRow) {
    COSInstance* instance = nullptr;
    ASSERT_EQ(COSFactory::getCOSInstance(nullptr, USB_WBF_TR560_LOADER, &instance), cosret::OK);
    EXPECT_EQ(static_cast<BaseAPIEx_WBFKey*>(instance->m_baseAPI)->m_delay, 1u);
    EXPECT_EQ(typeid(*instance->m_devAPI), typeid(DevAPI_WBFFPLoader2));
    // The device API is the only API object, so a loader instance has no self-tests, unlike the
    // module types above.
    EXPECT_EQ(cosapitest::apiObjectCount(*instance), 1u);
    COSFactory::releaseCOSInstance(instance);
    // A core given a pause of 0 yields a transport with 0, which shows that the 1 above comes from
    // the row and is not fixed in the core.
    WBFFPLoader2Core plain(USB_WBF_TR560_LOADER, 0);
    BaseAPIEx* transport = nullptr;
    ASSERT_EQ(plain.getBaseAPI(&transport), cosret::OK);
    EXPECT_EQ(static_cast<BaseAPIEx_WBFKey*>(transport)->m_delay, 0u);
    delete transport;
}

// The raw-access twins of the asynchronous, data-record and secure match-on-chip modules,
// which no row creates: the pause they are given, never an interrupt wait, the raw-access
// device API and the self-tests, and no fingerprint API.
TEST(FactoryCores, MatchOnChipRawAccessTwinsThatNoRowCreates) {
    // Differs from the pauses expected of the factory's types above (0, 1, 10, 15 and 32), so a
    // built-in value cannot pass for the one handed in.
    constexpr unsigned long kPause = 7;
    WBFMOCAdvFPModulePureCore adv(static_cast<_COSAPI_COSTYPE>(0xD7), kPause);
    WBFMOCDataFPModulePureCore data(static_cast<_COSAPI_COSTYPE>(0xE1), kPause, 0, 1);
    WBFMOCDataAdvFPModulePureCore dataAdv(static_cast<_COSAPI_COSTYPE>(0xD1), kPause);
    WBFMOCSecureFPModulePureCore secure(static_cast<_COSAPI_COSTYPE>(0xCD), kPause);
    const std::pair<const char*, CommonCore*> twins[] = {{"asynchronous", &adv},
                                                         {"data", &data},
                                                         {"asynchronous data", &dataAdv},
                                                         {"secure", &secure}};
    for (const auto& [name, core] : twins) {
        SCOPED_TRACE(name);
        BaseAPIEx* transport = nullptr;
        ASSERT_EQ(core->getBaseAPI(&transport), cosret::OK);
        // A checked cast: a transport of another class gives null and ends the test before its
        // fields are read.
        auto* usb = dynamic_cast<BaseAPIEx_WBFKey*>(transport);
        ASSERT_NE(usb, nullptr);
        EXPECT_EQ(usb->m_delay, kPause);
        // Holds for 0xE1 too, although the instance that the factory builds for that type does
        // wait for the interrupt.
        EXPECT_FALSE(usb->m_waitInterrupt);
        FPAPI* fp = reinterpret_cast<FPAPI*>(0x1);
        EXPECT_EQ(core->getFPAPI(&fp), cosret::OK);
        EXPECT_EQ(fp, nullptr);
        DevAPI* dev = nullptr;
        TestAPI* test = nullptr;
        ASSERT_EQ(core->getDevAPI(&dev), cosret::OK);
        ASSERT_EQ(core->getTestAPI(&test), cosret::OK);
        cosapitest::expectClass(dev, &typeid(DevAPI_WBFMOCFPModulePure), "Dev");
        cosapitest::expectClass(test, &typeid(TestAPI_WBFFPModule), "Test");
        delete dev;
        delete test;
        // The cores live on the stack, but the objects they handed out belong to the test and are
        // freed in each round.
        delete transport;
    }
}

int g_deletedLoaders = 0;
// Counts its own destruction, so that a test can tell a deleted object from a pointer that was
// merely set to null. The count is global and has to be reset before use.
struct CountedLoaderAPI : DevAPI_WBFFPLoader2 {
    CountedLoaderAPI() : DevAPI_WBFFPLoader2(nullptr) {}
    ~CountedLoaderAPI() override { ++g_deletedLoaders; }
};

// A loader core whose transport cannot be had.
struct NoTransportLoader : WBFFPLoader2Core {
    NoTransportLoader() : WBFFPLoader2Core(USB_WBF_TR560_LOADER) {}
    // Fails without writing the output pointer; getDevAPI is expected to pass this code on to its
    // caller.
    COSAPI_RET getUserBaseAPI(BaseAPIEx**) override { return cosret::HOST_MEMORY; }
};

TEST(FactoryCores, ALoaderWithoutTransportDeletesTheDeviceAPIHeld) {
    NoTransportLoader core;
    g_deletedLoaders = 0;
    // The pointer goes in already owning an object. On failure getDevAPI deletes that object and
    // sets the pointer to null, so the test must not delete it again.
    DevAPI* held = new CountedLoaderAPI();
    EXPECT_EQ(core.getDevAPI(&held), cosret::HOST_MEMORY);
    EXPECT_EQ(held, nullptr);
    // Exactly 1: the object is neither leaked nor deleted twice.
    EXPECT_EQ(g_deletedLoaders, 1);
    EXPECT_EQ(core.getDevAPI(nullptr), cosret::ARGUMENTBAD);
}

}  // namespace
