/*
 * Checks which transport and API classes the factory builds for the HID and Corby COS types,
 * without any device attached. A table pairs each type number with an expected set of classes, and
 * one test walks it, building and releasing an instance per row. The other tests work on cores
 * directly, to check their classes, the report option, families a core does not offer and who owns
 * what a getter returns. Cores do not delete the transport or the API objects they hand out, so
 * the tests do.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <typeinfo>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSAPI_Context.h"
#include "COSAPI/COSFactory.h"
#include "COSAPI/COSInstance.h"
#include "COSAPI/cores/HIDKeyCores.h"
#include "COSAPI/cores/HIDModuleCores.h"
#include "COSAPI/cores/MassCorbyCores.h"
#include "COSAPI/devices/DevAPI_HIDEWallet.h"
#include "COSAPI/devices/DevAPI_HIDFido.h"
#include "COSAPI/devices/DevAPI_HIDKey.h"
#include "COSAPI/devices/DevAPI_HIDLegacyKey.h"
#include "COSAPI/devices/DevAPI_HIDMultiCard.h"
#include "COSAPI/devices/DevAPI_ModuleKey.h"
#include "COSAPI/devices/FPAPI_Key.h"
#include "COSAPI/devices/FPAPI_ModuleKey.h"
#include "COSAPI/devices/QBTXAPI_HIDMOCFPModule.h"
#include "COSAPI/devices/ReaderAPI_HIDMultiCard.h"
#include "COSAPI/fpmodule/FPAPI_CorbyModule.h"
#include "COSAPI/fpmodule/FPAPI_HIDMOCFPModule.h"
#include "COSAPI/management/DevAPI_CorbyModule.h"
#include "COSAPI/management/DevAPI_CorbyModulePure.h"
#include "COSAPI/management/DevAPI_EWalletLoader.h"
#include "COSAPI/management/DevAPI_HIDLockFPLoader.h"
#include "COSAPI/management/DevAPI_HIDLockFPModule.h"
#include "COSAPI/management/DevAPI_HIDMOCFPModule.h"
#include "COSAPI/management/TestAPI_CorbyModule.h"
#include "COSAPI/management/TestAPI_HIDFPModule.h"
#include "emulator/devices/CorbyFirmware.h"
#include "emulator/devices/HidReportFirmware.h"
#include "emulator/devices/LinkedFingerModule.h"
#include "emulator/devices/MessageDevice.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"

namespace {

// The classes a connection of one family gets; null: the slot stays empty.
struct Offer {
    // Pointers rather than references, because null has to stand for an empty slot. Type
    // information lives for the whole program, so the pointers stay valid.
    const std::type_info* transport;
    const std::type_info* fp;
    const std::type_info* dev;
    const std::type_info* test;
    const std::type_info* qbtx;
    const std::type_info* reader;
};

// Offers are filled by position and all six fields have the same type, so the compiler does not
// notice two swapped entries. The order is transport, FP, Dev, Test, QBTX, Reader.
const Offer kMOCModule = {&typeid(BaseAPIEx_HIDKey),
                          &typeid(FPAPI_HIDMOCFPModule),
                          &typeid(DevAPI_HIDMOCFPModule),
                          &typeid(TestAPI_HIDFPModule),
                          nullptr,
                          nullptr};
// Raw access to a module keeps the transport of the full module but swaps in the pure Dev class
// and drops fingerprints and self-tests.
const Offer kRawModule = {&typeid(BaseAPIEx_HIDKey),
                          nullptr,
                          &typeid(DevAPI_HIDMOCFPModulePure),
                          nullptr,
                          nullptr,
                          nullptr};
// The full module's set with a QBTX object added.
const Offer kQBTXModule = {&typeid(BaseAPIEx_HIDKey),       &typeid(FPAPI_HIDMOCFPModule),
                           &typeid(DevAPI_HIDMOCFPModule),  &typeid(TestAPI_HIDFPModule),
                           &typeid(QBTXAPI_HIDMOCFPModule), nullptr};
const Offer kLoader = {
    &typeid(BaseAPIEx_HIDKey), nullptr, &typeid(DevAPI_EWalletLoader), nullptr, nullptr, nullptr};
const Offer kLockModule = {
    &typeid(BaseAPIEx_HIDKey), nullptr, &typeid(DevAPI_HIDLockFPModule), nullptr, nullptr, nullptr};
const Offer kLockLoader = {
    &typeid(BaseAPIEx_HIDKey), nullptr, &typeid(DevAPI_HIDLockFPLoader), nullptr, nullptr, nullptr};
const Offer kCorbyOffer = {&typeid(BaseAPIEx_CorbyModule),
                           &typeid(FPAPI_CorbyModule),
                           &typeid(DevAPI_CorbyModule),
                           &typeid(TestAPI_CorbyModule),
                           nullptr,
                           nullptr};
// Differs from the full Corby offer in the same way as the raw HID module: same transport, pure
// Dev class, nothing else.
const Offer kRawCorby = {&typeid(BaseAPIEx_CorbyModule),
                         nullptr,
                         &typeid(DevAPI_CorbyModulePure),
                         nullptr,
                         nullptr,
                         nullptr};
const Offer kEWallet = {
    &typeid(BaseAPIEx_HIDEWallet), nullptr, &typeid(DevAPI_HIDEWallet), nullptr, nullptr, nullptr};
const Offer kKeyOffer = {&typeid(BaseAPIEx_HIDKey),
                         &typeid(FPAPI_Key),
                         &typeid(DevAPI_HIDKey),
                         nullptr,
                         nullptr,
                         nullptr};
// Shares transport and Dev class with the key offer but has no fingerprint object.
const Offer kKeyboard = {
    &typeid(BaseAPIEx_HIDKey), nullptr, &typeid(DevAPI_HIDKey), nullptr, nullptr, nullptr};
const Offer kModuleKey = {&typeid(BaseAPIEx_HIDKey),
                          &typeid(FPAPI_ModuleKey),
                          &typeid(DevAPI_ModuleKey),
                          nullptr,
                          nullptr,
                          nullptr};
const Offer kLegacyKey = {
    &typeid(BaseAPIEx_HIDKey), nullptr, &typeid(DevAPI_HIDLegacyKey), nullptr, nullptr, nullptr};
const Offer kFido = {
    &typeid(BaseAPIEx_HIDKey), nullptr, &typeid(DevAPI_HIDFido), nullptr, nullptr, nullptr};
const Offer kMultiCard = {
    &typeid(BaseAPIEx_HIDKey),      nullptr, &typeid(DevAPI_HIDMultiCard), nullptr, nullptr,
    &typeid(ReaderAPI_HIDMultiCard)};

struct RowCase {
    // The number given to the factory; it is cast to the enum type only when the row is used.
    uint32_t type;
    _DEV_DEVTYPE devType;
    // Shared between rows, so changing one offer changes the expectation of every type that points
    // to it.
    const Offer* offer;
    int reportOption;  // what the HID transport puts in place of each read trailer; -1 none
};

// Several COS types share a device type, for instance 0x24 and 0x2D both give 0x23 while one is a
// full module and the other raw. The device type alone therefore does not tell which offer
// applies. Only 0x29 carries a report option, and its value is 0, which is not the same as having
// none.
const RowCase kHidRows[] = {
    {0x18, 0x1D, &kMOCModule, -1},  {0x24, 0x23, &kMOCModule, -1},  {0x30, 0x2A, &kMOCModule, -1},
    {0x33, 0x2C, &kMOCModule, -1},  {0x35, 0x2E, &kMOCModule, -1},  {0x3A, 0x31, &kMOCModule, -1},
    {0x3D, 0x35, &kMOCModule, -1},  {0x42, 0x39, &kMOCModule, -1},  {0x47, 0x3D, &kMOCModule, -1},
    {0x6F, 0x50, &kMOCModule, -1},  {0x70, 0x51, &kMOCModule, -1},  {0x2D, 0x23, &kRawModule, -1},
    {0x83, 0x51, &kRawModule, -1},  {0x88, 0x5B, &kQBTXModule, -1}, {0xB7, 0x6F, &kLockModule, -1},
    {0xB8, 0x70, &kLockLoader, -1}, {0x1F, 0x06, &kLoader, -1},     {0x23, 0x24, &kLoader, -1},
    {0x26, 0x25, &kLoader, -1},     {0x41, 0x38, &kLoader, -1},     {0x44, 0x3B, &kLoader, -1},
    {0x48, 0x3E, &kLoader, -1},     {0x74, 0x53, &kLoader, -1},     {0x87, 0x5A, &kLoader, -1},
    {0x91, 0x60, &kLoader, -1},     {0xA3, 0x67, &kLoader, -1},     {0x21, 0x22, &kCorbyOffer, -1},
    {0x2E, 0x22, &kRawCorby, -1},   {0x00, 0x05, &kEWallet, -1},    {0x01, 0x06, &kEWallet, -1},
    {0x07, 0x0B, &kKeyOffer, -1},   {0x28, 0x0B, &kKeyOffer, -1},   {0x29, 0x0B, &kKeyboard, 0},
    {0x10, 0x16, &kModuleKey, -1},  {0x46, 0x2D, &kLegacyKey, -1},  {0xE0, 0x5B, &kFido, -1},
    {0x15, 0x1A, &kMultiCard, -1},
};

using cosapitest::expectClass;

// Compares both the override flag and the value, since the value alone cannot tell option 0 from
// no option. Option -1 expects flag 0 and value 0, option 0 expects flag 1 and value 0, and option
// 5 expects flag 1 and value 5.
void expectReportOption(const BaseAPIEx* transport, int option) {
    const auto* hid = dynamic_cast<const BaseAPIEx_HIDKey*>(transport);
    // A transport of another class has no such fields, so its row must say -1.
    if (hid == nullptr) {
        EXPECT_EQ(option, -1);
        return;
    }
    EXPECT_EQ(hid->m_trailerOverride, option < 0 ? 0 : 1);
    EXPECT_EQ(hid->m_trailerValue, option < 0 ? 0 : option);
}

// Every row builds a fresh instance with a null device, since only the classes are examined and
// nothing is sent.
TEST(FactoryHID, EveryRowBuildsItsTransportAndObjects) {
    for (const RowCase& row : kHidRows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.type);
        const auto type = static_cast<_COSAPI_COSTYPE>(row.type);
        cosapitest::expectDevType(type, row.devType);
        COSInstance* instance = nullptr;
        // A fatal failure here ends the whole test, so later rows go unchecked; the trace names
        // the type that stopped it.
        ASSERT_EQ(COSFactory::getCOSInstance(nullptr, type, &instance), cosret::OK);
        ASSERT_NE(instance, nullptr);
        const Offer& offer = *row.offer;
        expectClass(instance->m_baseAPI, offer.transport, "transport");
        expectReportOption(instance->m_baseAPI, row.reportOption);
        expectClass(instance->m_fpAPI, offer.fp, "FP");
        expectClass(instance->m_devAPI, offer.dev, "Dev");
        expectClass(instance->m_testAPI, offer.test, "Test");
        expectClass(instance->m_qbtxAPI, offer.qbtx, "QBTX");
        expectClass(instance->m_readerAPI, offer.reader, "Reader");
        // The named families were compared slot by slot above, including the ones expected to be
        // empty; this call covers the remaining families.
        cosapitest::expectOnlyFamilies(*instance, {"FP", "Dev", "Test", "QBTX", "Reader"});
        EXPECT_EQ(COSFactory::releaseCOSInstance(instance), cosret::OK);
    }
}

TEST(FactoryHID, TheTableNamesTheCoreClasses) {
    struct CoreCase {
        uint32_t type;
        // The lambdas capture nothing, so they convert to plain function pointers. They use
        // dynamic_cast, which also accepts a class derived from the named one.
        bool (*isExpected)(CommonCore*);
    };
    const CoreCase cases[] = {
        {0x18, [](CommonCore* c) { return dynamic_cast<HIDMOCFPModuleCore*>(c) != nullptr; }},
        {0x00, [](CommonCore* c) { return dynamic_cast<HIDEWalletCore*>(c) != nullptr; }},
        {0x01, [](CommonCore* c) { return dynamic_cast<HIDEWalletCore*>(c) != nullptr; }},
        {0xE0, [](CommonCore* c) { return dynamic_cast<HIDFidoCore*>(c) != nullptr; }},
        {0x29, [](CommonCore* c) { return dynamic_cast<HIDKeyboardCore*>(c) != nullptr; }},
        {0x21, [](CommonCore* c) { return dynamic_cast<MassCorbyG517Core*>(c) != nullptr; }},
    };
    for (const CoreCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type);
        CommonCore* core = nullptr;
        ASSERT_EQ(COSFactory::getCommonCore(static_cast<_COSAPI_COSTYPE>(c.type), &core),
                  cosret::OK);
        // The caller owns the core it gets from the factory, so it is deleted at the end of each
        // pass.
        std::unique_ptr<CommonCore> owned(core);
        EXPECT_TRUE(c.isExpected(core));
    }
}

// The transport a core builds, owned by the test.
std::unique_ptr<BaseAPIEx> transportOf(CommonCore& core) {
    // A core returns the same transport on every call, so this may be used only once per core; a
    // second owner would delete the transport twice.
    BaseAPIEx* transport = nullptr;
    EXPECT_EQ(core.getBaseAPI(&transport), cosret::OK);
    return std::unique_ptr<BaseAPIEx>(transport);
}

TEST(FactoryHID, AReportOptionReachesTheTransportOnlyWhenGiven) {
    HIDMOCFPModuleCore withOption(HID_FP_MODULE, 5);
    // The transport is looked at as the core builds it, before any API object exists. Each later
    // assignment deletes the previous transport while its core is still alive.
    std::unique_ptr<BaseAPIEx> transport = transportOf(withOption);
    expectReportOption(transport.get(), 5);
    // Built without an option, the core must leave the override flag at 0, not set it with a
    // default value.
    HIDMOCFPModuleCore typeAlone(HID_FP_MODULE);
    transport = transportOf(typeAlone);
    expectReportOption(transport.get(), -1);
    HIDFPModulePureCore pure(HID_NOVAQ7_PURE, 3);
    transport = transportOf(pure);
    expectReportOption(transport.get(), 3);
}

TEST(FactoryHID, TheUnlistedRawCoreOffersTheSelfTestsButNoQBTX) {
    HIDQBTXMOCFPModulePureCore core(HID_MOC_TR742);
    // Taken into ownership first, so it is destroyed after the Dev and Test objects declared below
    // it.
    std::unique_ptr<BaseAPIEx> transport = transportOf(core);
    DevAPI* dev = nullptr;
    TestAPI* test = nullptr;
    ASSERT_EQ(core.getDevAPI(&dev), cosret::OK);
    std::unique_ptr<DevAPI> ownedDev(dev);
    ASSERT_EQ(core.getTestAPI(&test), cosret::OK);
    std::unique_ptr<TestAPI> ownedTest(test);
    expectClass(dev, &typeid(DevAPI_HIDMOCFPModulePure), "Dev");
    expectClass(test, &typeid(TestAPI_HIDFPModule), "Test");
    // A non-null marker that is never dereferenced: the getters must overwrite it with null, and a
    // getter that merely returned success would be caught.
    QBTXAPI* qbtx = reinterpret_cast<QBTXAPI*>(0x1);
    FPAPI* fp = reinterpret_cast<FPAPI*>(0x1);
    EXPECT_EQ(core.getQBTXAPI(&qbtx), cosret::OK);
    EXPECT_EQ(core.getFPAPI(&fp), cosret::OK);
    EXPECT_EQ(qbtx, nullptr);
    EXPECT_EQ(fp, nullptr);
}

TEST(FactoryHID, GettersRefuseANullOutWithoutMakingTheTransport) {
    HIDMultiCardCore core(HID_MULTICARD_READER);
    // The null check is expected from each of these four getters and has to be reported as a bad
    // argument, not as success with nothing delivered.
    EXPECT_EQ(core.getReaderAPI(nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(core.getDevAPI(nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(core.getTestAPI(nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(core.getUserBaseAPI(nullptr), cosret::ARGUMENTBAD);
    ReaderAPI* first = nullptr;
    ReaderAPI* second = nullptr;
    ASSERT_EQ(core.getReaderAPI(&first), cosret::OK);
    ASSERT_EQ(core.getReaderAPI(&second), cosret::OK);
    std::unique_ptr<ReaderAPI> ownedFirst(first);
    std::unique_ptr<ReaderAPI> ownedSecond(second);
    // API getters build a new object per call, so each result needs its own owner.
    EXPECT_NE(first, second);
    std::unique_ptr<BaseAPIEx> transport = transportOf(core);
    // Left as a bare pointer because it must equal the transport already owned above.
    BaseAPIEx* again = nullptr;
    ASSERT_EQ(core.getBaseAPI(&again), cosret::OK);
    EXPECT_EQ(again, transport.get());
}

}  // namespace
