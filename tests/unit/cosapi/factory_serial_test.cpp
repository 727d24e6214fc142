// The cores of the fingerprint modules, lock modules and loaders on a serial line: what
// the factory builds for each of their COS types, and one connection of each kind over
// the emulated serial line through the public calls.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSAPI_Context.h"
#include "COSAPI/COSFactory.h"
#include "COSAPI/COSInstance.h"
#include "COSAPI/cores/SerialDeviceCores.h"
#include "COSAPI/cores/SerialMOHG3Cores.h"
#include "COSAPI/cores/SerialModuleCores.h"
#include "COSAPI/fpmodule/FPAPI_SerialBIOSFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOCAdvFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOCDataAdvFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOCFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOH80FPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOHFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOHG3FPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOSFPModule.h"
#include "COSAPI/management/DevAPI_SerialFP2Loader.h"
#include "COSAPI/management/DevAPI_SerialFPLoader.h"
#include "COSAPI/management/DevAPI_SerialG742Loader.h"
#include "COSAPI/management/DevAPI_SerialLock2FPModule.h"
#include "COSAPI/management/DevAPI_SerialLock2Loader.h"
#include "COSAPI/management/DevAPI_SerialLockFPModule.h"
#include "COSAPI/management/DevAPI_SerialMOCFPModule.h"
#include "COSAPI/management/DevAPI_SerialMOCFPModulePure.h"
#include "COSAPI/management/DevAPI_SerialMOH80FPModule.h"
#include "COSAPI/management/DevAPI_SerialMOHFPModule.h"
#include "COSAPI/management/DevAPI_SerialMOHG3FPModule.h"
#include "COSAPI/management/DevAPI_SerialMOHG3FPModulePure.h"
#include "COSAPI/management/DevAPI_SerialSimple.h"
#include "COSAPI/management/TestAPI_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_SerialKXD.h"
#include "COSAPI/protocol/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_SerialSimple.h"
#include "emulator/module/FingerprintFamily.h"
#include "emulator/serial/SerialDevice.h"
#include "emulator/serial/SerialFingerprintModule.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"

namespace {

using cosapitest::exactly;

template <typename Base>
using ClassCheck = bool (*)(const Base*);

struct SerialRow {
    uint32_t type;
    ClassCheck<CommonCore> core;
    ClassCheck<BaseAPIEx> transport;
    bool lowPowerPrefix;   // serial module transports only
    ClassCheck<FPAPI> fp;  // null: the type offers none
    ClassCheck<DevAPI> dev;
    bool test;  // offers the serial module self-tests
};

constexpr ClassCheck<FPAPI> kNoFP = nullptr;

const SerialRow kSerialRows[] = {
    {0x14, exactly<SerialMOCFPModuleCore>, exactly<BaseAPIEx_SerialFPModule>, false,
     exactly<FPAPI_SerialMOCFPModule>, exactly<DevAPI_SerialMOCFPModule>, true},
    {0x20, exactly<SerialFPLoaderCore>, exactly<BaseAPIEx_SerialFPModule>, false, kNoFP,
     exactly<DevAPI_SerialFPLoader>, false},
    {0x22, exactly<SerialG742LoaderCore>, exactly<BaseAPIEx_SerialKXD>, false, kNoFP,
     exactly<DevAPI_SerialG742Loader>, false},
    {0x2F, exactly<SerialFPModulePureCore>, exactly<BaseAPIEx_SerialFPModule>, false, kNoFP,
     exactly<DevAPI_SerialMOCFPModulePure>, false},
    {0x34, exactly<SerialMOHFPModuleCore>, exactly<BaseAPIEx_SerialFPModule>, false,
     exactly<FPAPI_SerialMOHFPModule>, exactly<DevAPI_SerialMOHFPModule>, true},
    {0x5B, exactly<SerialMOSFPModuleCore>, exactly<BaseAPIEx_SerialFPModule>, false,
     exactly<FPAPI_SerialMOSFPModule>, exactly<DevAPI_SerialMOHFPModule>, true},
    {0x66, exactly<SerialBIOSFPModuleCore>, exactly<BaseAPIEx_SerialFPModule>, false,
     exactly<FPAPI_SerialBIOSFPModule>, exactly<DevAPI_SerialMOHFPModule>, true},
    {0x8E, exactly<SerialSimpleFPModuleCore>, exactly<BaseAPIEx_SerialSimple>, false, kNoFP,
     exactly<DevAPI_SerialSimple>, false},
    {0x90, exactly<SerialMOH80FPModuleCore>, exactly<BaseAPIEx_SerialFPModule>, false,
     exactly<FPAPI_SerialMOH80FPModule>, exactly<DevAPI_SerialMOH80FPModule>, true},
    {0x9C, exactly<SerialMOHG3FPModulePureCore>, exactly<BaseAPIEx_SerialFPModule>, false,
     exactly<FPAPI_SerialMOHG3FPModule>, exactly<DevAPI_SerialMOHG3FPModulePure>, true},
    {0x9D, exactly<SerialMOHG3FPModuleCore>, exactly<BaseAPIEx_SerialFPModule>, false,
     exactly<FPAPI_SerialMOHG3FPModule>, exactly<DevAPI_SerialMOHG3FPModule>, true},
    {0x9F, exactly<SerialLockFPModuleCore>, exactly<BaseAPIEx_SerialLockFPModule>, false, kNoFP,
     exactly<DevAPI_SerialLockFPModule>, false},
    {0xD3, exactly<SerialMOCDataAdvFPModuleCore>, exactly<BaseAPIEx_SerialFPModule>, false,
     exactly<FPAPI_SerialMOCDataAdvFPModule>, exactly<DevAPI_SerialMOCFPModule>, true},
    {0xD4, exactly<SerialLock2FPModuleCore>, exactly<BaseAPIEx_SerialLockFPModule>, false, kNoFP,
     exactly<DevAPI_SerialLock2FPModule>, false},
    {0xD5, exactly<SerialFPLock2LoaderCore>, exactly<BaseAPIEx_SerialLockFPModule>, false, kNoFP,
     exactly<DevAPI_SerialLock2Loader>, false},
    {0xD6, exactly<SerialMOCAdvFPModuleCore>, exactly<BaseAPIEx_SerialFPModule>, false,
     exactly<FPAPI_SerialMOCAdvFPModule>, exactly<DevAPI_SerialMOCFPModule>, true},
    {0xD8, exactly<SerialMOCAdvFPModuleCore>, exactly<BaseAPIEx_SerialFPModule>, true,
     exactly<FPAPI_SerialMOCAdvFPModule>, exactly<DevAPI_SerialMOCFPModule>, true},
    {0xE3, exactly<SerialFP2LoaderCore>, exactly<BaseAPIEx_SerialFPModule>, false, kNoFP,
     exactly<DevAPI_SerialFP2Loader>, false},
};

TEST(FactorySerialCores, EveryRowBuildsItsCoreTransportAndAPIs) {
    for (const SerialRow& row : kSerialRows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.type);
        const auto type = static_cast<_COSAPI_COSTYPE>(row.type);
        cosapitest::expectDevType(type, 0x14);

        CommonCore* core = nullptr;
        ASSERT_EQ(COSFactory::getCommonCore(type, &core), cosret::OK);
        EXPECT_TRUE(row.core(core));
        delete core;

        COSInstance* instance = nullptr;
        ASSERT_EQ(COSFactory::getCOSInstance(nullptr, type, &instance), cosret::OK);
        EXPECT_TRUE(row.transport(instance->m_baseAPI));
        if (auto* serial = dynamic_cast<BaseAPIEx_SerialFPModule*>(instance->m_baseAPI)) {
            EXPECT_EQ(serial->m_lowPowerPrefix, row.lowPowerPrefix);
        }
        EXPECT_EQ(instance->m_fpAPI != nullptr, row.fp != nullptr);
        if (row.fp != nullptr) {
            EXPECT_TRUE(row.fp(instance->m_fpAPI));
        }
        EXPECT_TRUE(row.dev(instance->m_devAPI));
        EXPECT_EQ(instance->m_testAPI != nullptr, row.test);
        if (row.test) {
            EXPECT_TRUE(exactly<TestAPI_SerialFPModule>(instance->m_testAPI));
        }
        cosapitest::expectOnlyFamilies(*instance, {"FP", "Dev", "Test"});
        COSFactory::releaseCOSInstance(instance);
    }
}

// The loaders and the raw-access module hand out no fingerprint API and no self-tests,
// and say so with success and a null object, whatever the pointer held before.
TEST(FactorySerialCores, LoadersAndRawAccessAnswerTheMissingFamiliesWithNull) {
    for (auto type : {SERIAL_AUTO_FPMODULE_PURE, SERIAL_FPMODULE_LOADER, SERIAL_FPMODULE2_LOADER}) {
        SCOPED_TRACE(testing::Message() << std::hex << type);
        CommonCore* core = nullptr;
        ASSERT_EQ(COSFactory::getCommonCore(type, &core), cosret::OK);
        FPAPI* fp = reinterpret_cast<FPAPI*>(0x1);
        TestAPI* test = reinterpret_cast<TestAPI*>(0x1);
        EXPECT_EQ(core->getFPAPI(&fp), cosret::OK);
        EXPECT_EQ(core->getTestAPI(&test), cosret::OK);
        EXPECT_EQ(fp, nullptr);
        EXPECT_EQ(test, nullptr);
        EXPECT_EQ(core->getDevAPI(nullptr), cosret::ARGUMENTBAD);
        delete core;
    }
}

// The raw-access twins that no row names: the asynchronous one takes the low-power flag
// but leaves its transport plain.
TEST(FactorySerialCores, RawAccessTwinsOfTheAsynchronousModules) {
    SerialMOCAdvFPModulePureCore adv(SERIAL_LP_MOC_ADV, true);
    SerialMOCDataAdvFPModulePureCore data(SERIAL_MOC_DATA_ADV);
    for (CommonCore* core : {static_cast<CommonCore*>(&adv), static_cast<CommonCore*>(&data)}) {
        BaseAPIEx* transport = nullptr;
        ASSERT_EQ(core->getBaseAPI(&transport), cosret::OK);
        auto* serial = dynamic_cast<BaseAPIEx_SerialFPModule*>(transport);
        ASSERT_NE(serial, nullptr);
        EXPECT_FALSE(serial->m_lowPowerPrefix);
        DevAPI* dev = nullptr;
        ASSERT_EQ(core->getDevAPI(&dev), cosret::OK);
        EXPECT_TRUE(exactly<DevAPI_SerialMOCFPModulePure>(dev));
        FPAPI* fp = reinterpret_cast<FPAPI*>(0x1);
        EXPECT_EQ(core->getFPAPI(&fp), cosret::OK);
        EXPECT_EQ(fp, nullptr);
        delete dev;
        delete transport;
    }
}

// The enrol counts a host-matching device API was built with.
struct EnrolCounts : DevAPI_SerialMOHG3FPModulePure {
    static unsigned long least(const DevAPI_SerialMOHG3FPModulePure& api) {
        return api.*(&EnrolCounts::m_minEnrollCount);
    }
    static unsigned long most(const DevAPI_SerialMOHG3FPModulePure& api) {
        return api.*(&EnrolCounts::m_maxEnrollCount);
    }
};

// Both host-matching types hand the enrol count of their set, 20, twice to the device
// API, whose raw-access form keeps them unreported.
TEST(FactorySerialCores, HostMatchingTypesHandTheEnrolCountTwice) {
    for (auto type : {SERIAL_MOH_TR387, SERIAL_MOH_TR387_PURE}) {
        SCOPED_TRACE(testing::Message() << std::hex << type);
        COSInstance* instance = nullptr;
        ASSERT_EQ(COSFactory::getCOSInstance(nullptr, type, &instance), cosret::OK);
        const auto* dev = dynamic_cast<DevAPI_SerialMOHG3FPModulePure*>(instance->m_devAPI);
        ASSERT_NE(dev, nullptr);
        EXPECT_EQ(EnrolCounts::least(*dev), 20u);
        EXPECT_EQ(EnrolCounts::most(*dev), 20u);
        COSFactory::releaseCOSInstance(instance);
    }
}

// The emulated fingerprint module on a serial line, reached through the user device
// type of the line: the factory builds the connection of a COS type over the line's
// handle, which is then driven by the public calls.
class SerialCoreConnection : public ::testing::Test {
  protected:
    void SetUp() override {
        line = std::make_unique<emu::SerialDevice>(module);
        ASSERT_NE(line->device(), nullptr);
        module.attach(line.get());
    }
    void TearDown() override {
        module.attach(nullptr);
        line.reset();
    }

    // Connects as COSAPI_Connect does once the line is open.
    void* connect(_COSAPI_COSTYPE type) {
        _COSAPIContext* handle = nullptr;
        EXPECT_EQ(cosapitest::connectOver(line->device(), type, &ctx, nullptr, 512, &handle),
                  cosret::OK);
        return handle;
    }

    // Frees the connection but leaves the line open: the line owns its handle.
    static void disconnect(void* handle) {
        COSAPI_Inner_FreeContext(static_cast<_COSAPIContext*>(handle));
    }

    _COSAPI_DevInfo deviceInfo(void* handle) {
        _COSAPI_DevInfo info{};
        EXPECT_EQ(COSAPI_GetDeviceInfo(handle, &ctx, 0x169818 | devinfo::COS_TYPE, &info),
                  cosret::OK);
        return info;
    }

    emu::SerialFingerprintModule module;  // the default range, well below 256 slots
    std::unique_ptr<emu::SerialDevice> line;
    _cosDeviceContext ctx{};
};

TEST_F(SerialCoreConnection, ChipModuleReportsItselfAndListsItsSlots) {
    ASSERT_TRUE(module.fingers().store(3, "A"));
    ASSERT_TRUE(module.fingers().store(7, "B"));
    void* handle = connect(SERIAL_AUTO_FPMODULE);
    ASSERT_NE(handle, nullptr);

    const _COSAPI_DevInfo info = deviceInfo(handle);
    const emu::ModuleIdentity& id = module.module().identity();
    EXPECT_EQ(info.bCOSType, SERIAL_AUTO_FPMODULE);
    EXPECT_EQ(std::vector<uint8_t>(info.pbSerialNumber, info.pbSerialNumber + 32),
              std::vector<uint8_t>(id.serialNumber.begin(), id.serialNumber.end()));
    EXPECT_EQ(info.dwMaxEnrollCount, id.enrollTouches);

    unsigned long count = 0;
    ASSERT_EQ(COSAPI_GetFPList(handle, &ctx, nullptr, &count), cosret::OK);
    ASSERT_EQ(count, 2u);
    std::vector<_COSAPI_FPRecord> records(count);
    ASSERT_EQ(COSAPI_GetFPList(handle, &ctx, records.data(), &count), cosret::OK);
    EXPECT_EQ(records[0].index, 3u);
    EXPECT_EQ(records[1].index, 7u);
    disconnect(handle);
    EXPECT_EQ(module.badPackets(), 0u);
}

// The host-matching module reports the enrol count of its parameter set, 20, as both
// the least and the most touches of an enrolment.
TEST_F(SerialCoreConnection, HostMatchingModuleReportsItsSetsEnrolCountTwice) {
    void* handle = connect(SERIAL_MOH_TR387);
    ASSERT_NE(handle, nullptr);
    const _COSAPI_DevInfo info = deviceInfo(handle);
    EXPECT_EQ(info.bCOSType, SERIAL_MOH_TR387);
    EXPECT_EQ(info.dwMinEnrollCount, 20u);
    EXPECT_EQ(info.dwMaxEnrollCount, 20u);
    disconnect(handle);
}

// The low-power type wakes the module with two bytes before every frame; its twin
// without low power sends the frames alone. Both reach the module.
TEST_F(SerialCoreConnection, OnlyTheLowPowerTypeWakesTheModuleBeforeEachFrame) {
    const struct {
        _COSAPI_COSTYPE type;
        bool wakes;
    } cases[] = {{SERIAL_LP_MOC_ADV, true}, {SERIAL_MOC_ADV, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type);
        line->clear();
        void* handle = connect(c.type);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(deviceInfo(handle).bCOSType, c.type);
        const std::vector<emu::Bytes> writes = line->writes();
        ASSERT_FALSE(writes.empty());
        for (const emu::Bytes& write : writes) {
            ASSERT_GE(write.size(), 2u);
            EXPECT_EQ(write[0] == 0xFF && write[1] == 0xFF, c.wakes);
        }
        disconnect(handle);
    }
    EXPECT_EQ(module.badPackets(), 0u);
}

}  // namespace
