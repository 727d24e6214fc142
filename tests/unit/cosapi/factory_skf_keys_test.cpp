/*
 * Checks that the factory gives each SKF key type in a table its expected transport and API
 * objects, and that the key cores cope with null out pointers and a failed transport request. The
 * helpers at the top turn an expectation into a predicate over a base pointer, so a row can ask
 * for an exact class, for no object or for certain transport settings. The last test opens a
 * context on an emulated HID key and compares the commands that arrive there byte by byte. Objects
 * taken straight from a core are deleted by the test, while a whole instance goes back through
 * releaseCOSInstance.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSAPI_Context.h"
#include "COSAPI/COSFactory.h"
#include "COSAPI/COSInstance.h"
#include "COSAPI/cores/SKFKeyCores.h"
#include "COSAPI/devices/DevAPI_5813Talven.h"
#include "COSAPI/devices/DevAPI_SKFKeys.h"
#include "COSAPI/devices/FPAPI_HIDMOSSKFModule.h"
#include "COSAPI/devices/FPAPI_SKFAdvKeys.h"
#include "COSAPI/devices/FPAPI_SKFKeys.h"
#include "COSAPI/management/TestAPI_5813Talven.h"
#include "COSAPI/protocol/BaseAPIEx_5813Talven.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/skf/SKFAPI_SKFKeys.h"
#include "COSAPI/skf/SKFAPI_SKFKeys2.h"
#include "COSAPI/skf/SKFRecords.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/transport/HidTestSupport.h"

namespace {

using cosapitest::exactly;
using devicetest::Bytes;

// Neither type can be deduced, as there is no argument, so a row names both: is<FPAPI_SKFKey,
// FPAPI>() gives a predicate that takes a const FPAPI*.
template <class T, class Base>
std::function<bool(const Base*)> is() {
    return [](const Base* object) { return exactly<T>(object); };
}

// States that a family is absent; it holds for a null pointer alone.
template <class Base>
std::function<bool(const Base*)> none() {
    return [](const Base* object) { return object == nullptr; };
}

// The transports of the keys with the values their cores give them.
std::function<bool(const BaseAPIEx*)> hidKey(bool trailerOverride) {
    return [trailerOverride](const BaseAPIEx* transport) {
        const auto* hid = dynamic_cast<const BaseAPIEx_HIDKey*>(transport);
        // The cast gives null for another class, so the exactly check has to stay first: the &&
        // then keeps hid from being dereferenced.
        return exactly<BaseAPIEx_HIDKey>(transport) &&
               (hid->m_trailerOverride != 0) == trailerOverride && hid->m_trailerValue == 0;
    };
}

// Cascading is the one setting that differs between the USB rows; a zero delay and no interrupt
// wait are demanded of each of them.
std::function<bool(const BaseAPIEx*)> usbKey(bool cascade) {
    return [cascade](const BaseAPIEx* transport) {
        const auto* wbf = dynamic_cast<const BaseAPIEx_WBFKey*>(transport);
        return exactly<BaseAPIEx_WBFKey>(transport) && wbf->m_cascadeOn == cascade &&
               wbf->m_delay == 0 && !wbf->m_waitInterrupt;
    };
}

std::function<bool(const BaseAPIEx*)> serialKey() {
    return [](const BaseAPIEx* transport) {
        // The cast result is dereferenced without a null check of its own, which works only
        // because exactly has already confirmed the class.
        return exactly<BaseAPIEx_SerialFPModule>(transport) &&
               !dynamic_cast<const BaseAPIEx_SerialFPModule*>(transport)->m_lowPowerPrefix;
    };
}

std::function<bool(const BaseAPIEx*)> spiKey() {
    return [](const BaseAPIEx* transport) {
        // Unlike the USB predicate, which wants a delay of 0, this one demands 200, so a core that
        // left the delay unset would fail.
        return exactly<BaseAPIEx_SPIKey>(transport) &&
               dynamic_cast<const BaseAPIEx_SPIKey*>(transport)->m_delay == 200;
    };
}

// One expected build. The families are held as predicates, not as class names, so that the
// transport entry can check settings too. Each member must be filled, with none() for an absent
// family, because calling an empty std::function throws.
struct KeyRow {
    uint32_t type;
    _DEV_DEVTYPE devType;
    std::function<bool(const BaseAPIEx*)> transport;
    std::function<bool(const FPAPI*)> fp;
    std::function<bool(const DevAPI*)> dev;
    std::function<bool(const SKFAPI*)> skf;
    std::function<bool(const TestAPI*)> test;
};

TEST(FactorySKFKeys, EveryKeyRowBuildsItsTransportAndItsThreeAPIs) {
    const KeyRow rows[] = {
        // The report option 0 replaces the trailer flag of every command.
        {0x09, 0x15, hidKey(true), is<FPAPI_SKFKey, FPAPI>(), is<DevAPI_SKFKey, DevAPI>(),
         is<SKFAPI_SKFKey, SKFAPI>(), none<TestAPI>()},
        {0x8C, 0x15, hidKey(false), is<FPAPI_HIDMOSSKFModule, FPAPI>(), is<DevAPI_SKFKey, DevAPI>(),
         is<SKFAPI_SKFKey, SKFAPI>(), none<TestAPI>()},
        // Only the UART keys (0xC1, 0xDA) cut their frames into cascade packets.
        {0xA9, 0x69, usbKey(false), is<FPAPI_SKFUKey, FPAPI>(), is<DevAPI_SKFUKey, DevAPI>(),
         is<SKFAPI_SKFUKey, SKFAPI>(), none<TestAPI>()},
        {0xC4, 0x71, usbKey(false), is<FPAPI_SKFUKey, FPAPI>(), is<DevAPI_SKFUKey, DevAPI>(),
         is<SKFAPI_SKFUKey, SKFAPI>(), none<TestAPI>()},
        {0xD9, 0x69, usbKey(false), is<FPAPI_SKFAdvUKey, FPAPI>(), is<DevAPI_SKFUKey, DevAPI>(),
         is<SKFAPI_SKFUKey, SKFAPI>(), none<TestAPI>()},
        {0xDC, 0x71, usbKey(false), is<FPAPI_SKFAdvUKey, FPAPI>(), is<DevAPI_SKFUKey, DevAPI>(),
         is<SKFAPI_SKFUKey, SKFAPI>(), none<TestAPI>()},
        {0xC1, 0x73, usbKey(true), is<FPAPI_SKFUartUKey, FPAPI>(), is<DevAPI_SKFUartUKey, DevAPI>(),
         is<SKFAPI_SKFUartUKey, SKFAPI>(), none<TestAPI>()},
        {0xDA, 0x73, usbKey(true), is<FPAPI_SKFAdvUartUKey, FPAPI>(),
         is<DevAPI_SKFUartUKey, DevAPI>(), is<SKFAPI_SKFUartUKey, SKFAPI>(), none<TestAPI>()},
        {0xC3, 0x14, serialKey(), is<FPAPI_SKFSerial, FPAPI>(), is<DevAPI_SKFSerial, DevAPI>(),
         is<SKFAPI_SKFSerial, SKFAPI>(), none<TestAPI>()},
        {0xDB, 0x14, serialKey(), is<FPAPI_SKFAdvSerial, FPAPI>(), is<DevAPI_SKFSerial, DevAPI>(),
         is<SKFAPI_SKFSerial, SKFAPI>(), none<TestAPI>()},
        {0xD2, 0x77, spiKey(), is<FPAPI_SKFSPIKey, FPAPI>(), is<DevAPI_SKFSPIKey, DevAPI>(),
         is<SKFAPI_SKFSPIKey, SKFAPI>(), none<TestAPI>()},
        {0xBC, 0x72, is<BaseAPIEx_5813Talven, BaseAPIEx>(), none<FPAPI>(),
         is<DevAPI_5813Talven, DevAPI>(), is<SKFAPI_5813Talven, SKFAPI>(),
         is<TestAPI_5813Talven, TestAPI>()},
    };
    for (const KeyRow& row : rows) {
        // Adds the type to every failure message of this pass, including those raised inside the
        // helper functions.
        SCOPED_TRACE(testing::Message() << std::hex << "type 0x" << row.type);
        const auto type = static_cast<_COSAPI_COSTYPE>(row.type);
        COSInstance* instance = nullptr;
        // An ASSERT, since the checks below dereference the instance and could not go on without
        // it.
        ASSERT_EQ(COSFactory::getCOSInstance(nullptr, type, &instance), cosret::OK);
        EXPECT_TRUE(row.transport(instance->m_baseAPI));
        EXPECT_TRUE(row.fp(instance->m_fpAPI));
        EXPECT_TRUE(row.dev(instance->m_devAPI));
        EXPECT_TRUE(row.skf(instance->m_skfAPI));
        EXPECT_TRUE(row.test(instance->m_testAPI));
        // The families checked above; every other one has no object.
        cosapitest::expectOnlyFamilies(*instance, {"FP", "Dev", "SKF", "Test"});
        cosapitest::expectDevType(type, row.devType);
        COSFactory::releaseCOSInstance(instance);
    }
}

// An SKF object that counts its deletions.
int g_deletedKeys = 0;
// The base gets a null transport, as the object is only created and deleted here. The base
// destructor is virtual, so a deletion through a base pointer is counted too.
struct CountedKey : SKFAPI_SKFUKey {
    CountedKey() : SKFAPI_SKFUKey(nullptr) {}
    ~CountedKey() override { ++g_deletedKeys; }
};

// A USB key core whose transport cannot be had.
struct NoTransportCore : SKFUKeyCore {
    NoTransportCore() : SKFUKeyCore(USB_SKF_KEY) {}
    // Fails without writing the out pointer. HOST_MEMORY is the code that getSKFAPI is then
    // expected to hand on unchanged.
    COSAPI_RET getUserBaseAPI(BaseAPIEx**) override { return cosret::HOST_MEMORY; }
};

TEST(FactorySKFKeys, AFailedTransportRequestDeletesTheSKFObjectHeld) {
    NoTransportCore core;
    // The counter is global and outlives the test, so it is reset to keep the expected count of 1
    // right when tests are repeated in one process.
    g_deletedKeys = 0;
    // The pointer goes in non-null on purpose: when the transport request fails, getSKFAPI has to
    // delete the object it finds there and set the pointer to null. The test must therefore not
    // delete it again.
    SKFAPI* held = new CountedKey();
    EXPECT_EQ(core.getSKFAPI(&held), cosret::HOST_MEMORY);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(g_deletedKeys, 1);
    // A null out pointer is refused before the transport is asked for.
    EXPECT_EQ(core.getSKFAPI(nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(core.getFPAPI(nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(core.getDevAPI(nullptr), cosret::ARGUMENTBAD);
}

TEST(FactorySKFKeys, AKeyCoreOffersNoTestsAndRefusesANullTransportOut) {
    // The core is used without an instance around it, so the API objects and the transport belong
    // to the test and are deleted at its end.
    SKFSPIKeyCore core(SPI_SKF_KEY);
    EXPECT_EQ(core.getUserBaseAPI(nullptr), cosret::ARGUMENTBAD);
    SKFAPI* skf = nullptr;
    DevAPI* dev = nullptr;
    ASSERT_EQ(core.getSKFAPI(&skf), cosret::OK);
    ASSERT_EQ(core.getDevAPI(&dev), cosret::OK);
    BaseAPIEx* transport = nullptr;
    ASSERT_EQ(core.getBaseAPI(&transport), cosret::OK);
    EXPECT_TRUE(exactly<BaseAPIEx_SPIKey>(transport));
    // The marker 0x1 is never dereferenced. It shows that getTestAPI writes the null itself; with
    // a null start the check would pass even if nothing were written.
    TestAPI* test = reinterpret_cast<TestAPI*>(0x1);
    EXPECT_EQ(core.getTestAPI(&test), cosret::OK);
    EXPECT_EQ(test, nullptr);
    delete skf;
    delete dev;
    delete transport;
}

// A report option belongs to the HID transport: given to a USB key core, it does not
// become the USB transport's per-command delay.
TEST(FactorySKFKeys, AReportOptionDoesNotReachAUSBTransport) {
    // The 5 is the report option. The predicate used below demands a delay of 0, so a 5 that
    // slipped through to the transport would fail it.
    SKFUKeyCore core(USB_SKF_KEY, 5);
    BaseAPIEx* transport = nullptr;
    ASSERT_EQ(core.getBaseAPI(&transport), cosret::OK);
    EXPECT_TRUE(usbKey(false)(transport));
    delete transport;
}

// The HID smart key on a user device type: its reports carry the SKF channel and, with
// the report option 0, no trailer report follows a reply.
class SKFKeyConnection : public hidtest::HidTest {
  protected:
    // Static, because its result is an argument of the base constructor, which runs before this
    // class has any members.
    static emu::HidReportLayout keyLayout() {
        emu::HidReportLayout layout = emu::HidReportLayout::key();
        layout.channelByte = 0xD0;
        layout.trailer = false;
        return layout;
    }
    SKFKeyConnection() : HidTest(keyLayout()) {
        // Plays the key: it records each command, then picks the reply by the second byte, the
        // instruction. 0xF6 gets the finger list and anything else the PIN information. Both
        // replies end in 9000, the status word for success.
        handler = [this](const Bytes& apdu) -> std::optional<Bytes> {
            apdus.push_back(apdu);
            // The size is tested first so that a command of fewer than two bytes does not cause a
            // read past its end.
            if (apdu.size() >= 2 && apdu[1] == 0xF6) {
                return devicetest::hex("0102 9000");  // fingers 1 and 2
            }
            return devicetest::hex("050301 9000");  // the PIN's information
        };
    }
    // Commands in order of arrival, so that a test can check how many were sent as well as their
    // bytes.
    std::vector<Bytes> apdus;
};

TEST_F(SKFKeyConnection, AConnectionReachesTheKeysFingerprintAndSKFAPIs) {
    _COSAPIContext* handle = nullptr;
    ASSERT_EQ(COSAPI_Inner_InitContext(&handle, device(), HID_SKF_KEY), cosret::OK);
    _COSAPI_FPRecord records[2] = {};
    // Goes in as the room in records and comes back as the number of fingers. The reply 01 02
    // holds two, so the second record must carry index 2.
    unsigned long count = 2;
    ASSERT_EQ(COSAPI_GetFPList(handle, &ctx, records, &count), cosret::OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(records[1].index, 2u);
    _COSAPI_SKF_PinInfo info{};
    // The member pointer selects the SKF object of the instance, and the lambda receives that
    // object with the device pointer. The result of the lambda comes back as the result of the
    // call.
    EXPECT_EQ(COSAPI_Inner_Forward(handle, &COSInstance::m_skfAPI,
                                   [&](SKFAPI& skf, void* dev) {
                                       return skf.getPinInfo(dev, &ctx, 1, 0x1234, &info);
                                   }),
              cosret::OK);
    // The reply data is 05 03 01. The first two bytes must lie in field16 in the order received,
    // which memcmp checks without regard to the host's byte order; the third ends up in field8.
    const unsigned char retries[2] = {0x05, 0x03};
    EXPECT_EQ(std::memcmp(&info.field16, retries, 2), 0);
    EXPECT_EQ(info.field8, 0x01);
    ASSERT_EQ(apdus.size(), 2u);
    EXPECT_EQ(apdus[0], devicetest::hex("80F68000 000000"));
    // The arguments can be traced here: 1 is the last header byte, 000002 is the extended length
    // of the data, 1234 is the data, and 0003 asks for the three bytes that the handler returns.
    EXPECT_EQ(apdus[1], devicetest::hex("80140001 000002 1234 0003"));
    EXPECT_EQ(firmware.badReports(), 0u);
    // The layout sends no trailer, so an empty queue shows that the transport took exactly the
    // reports which the replies were made of.
    EXPECT_EQ(link->queued(), 0u);
    EXPECT_EQ(COSAPI_Inner_FreeContext(handle), cosret::OK);
}

}  // namespace
