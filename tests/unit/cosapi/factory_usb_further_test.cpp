/*
 * Checks the factory rows of a further group of USB devices: each must give a WBF transport with
 * no delay and no interrupt wait, plus the objects named in a table. The expected classes are
 * type_info pointers, which expectClass compares with the objects of the instance. A core that the
 * test creates itself is checked in the same way, but its objects have to be deleted one by one.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "COSAPI/COSFactory.h"
#include "COSAPI/COSInstance.h"
#include "COSAPI/CommonCore.h"
#include "COSAPI/cores/WBFQBTXCores.h"
#include "COSAPI/devices/QBTXAPI_WBFMOH160FPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOH160FPModule.h"
#include "COSAPI/management/DevAPI_Pelmor.h"
#include "COSAPI/management/DevAPI_USBDownloadTool.h"
#include "COSAPI/management/DevAPI_USBLockModule.h"
#include "COSAPI/management/DevAPI_WBFFPLoader.h"
#include "COSAPI/management/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/management/DevAPI_WBFMOCFPModulePure.h"
#include "COSAPI/management/DevAPI_WBFMOH160FPModule.h"
#include "COSAPI/management/DevAPI_WBFMOH160FPModulePure.h"
#include "COSAPI/management/TestAPI_WBFFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"

namespace {

using cosapitest::expectClass;

// The authenticator-extension modules, the USB loader, the download tool and the lock
// modules: a transport without pause and the objects of their row.
struct FurtherRow {
    uint32_t type;
    _DEV_DEVTYPE devType;
    // In this and the next three members a null pointer means that the family has no object.
    // Pointers are used because type_info cannot be copied; what typeid refers to lives until the
    // program ends.
    const std::type_info* fp;
    const std::type_info* dev;
    const std::type_info* test;
    const std::type_info* qbtx;
};

// The device type alone does not settle the classes: 0x84, 0x85 and 0x86 share 0x59 but differ in
// their device API, and 0x86 has no fingerprint API. In reverse, 0x84 and 0xA5 have the same
// classes under two device types. The last four rows offer a device API and nothing else.
const FurtherRow kFurtherRows[] = {
    {0x84, 0x59, &typeid(FPAPI_WBFMOCFPModule), &typeid(DevAPI_WBFMOCFPModule),
     &typeid(TestAPI_WBFFPModule), &typeid(QBTXAPI_WBFMOH160FPModule)},
    {0xA5, 0x68, &typeid(FPAPI_WBFMOCFPModule), &typeid(DevAPI_WBFMOCFPModule),
     &typeid(TestAPI_WBFFPModule), &typeid(QBTXAPI_WBFMOH160FPModule)},
    {0x85, 0x59, &typeid(FPAPI_WBFMOH160FPModule), &typeid(DevAPI_WBFMOH160FPModule),
     &typeid(TestAPI_WBFFPModule), &typeid(QBTXAPI_WBFMOH160FPModule)},
    {0x86, 0x59, nullptr, &typeid(DevAPI_WBFMOH160FPModulePure), &typeid(TestAPI_WBFFPModule),
     &typeid(QBTXAPI_WBFMOH160FPModule)},
    {0x67, 0x4C, nullptr, &typeid(DevAPI_WBFFPLoader), nullptr, nullptr},
    {0xCF, 0x76, nullptr, &typeid(DevAPI_USBDownloadTool), nullptr, nullptr},
    {0xDD, 0x78, nullptr, &typeid(DevAPI_Pelmor), nullptr, nullptr},
    {0xDE, 0x79, nullptr, &typeid(DevAPI_USBLockModule), nullptr, nullptr},
};

TEST(FactoryUSBFurtherCores, EveryRowBuildsItsObjects) {
    for (const FurtherRow& row : kFurtherRows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.type);
        const auto type = static_cast<_COSAPI_COSTYPE>(row.type);
        cosapitest::expectDevType(type, row.devType);
        COSInstance* instance = nullptr;
        ASSERT_EQ(COSFactory::getCOSInstance(nullptr, type, &instance), cosret::OK);
        // The cast also accepts a class derived from BaseAPIEx_WBFKey. The ASSERT after it has to
        // come before the two settings are read through the pointer.
        auto* transport = dynamic_cast<BaseAPIEx_WBFKey*>(instance->m_baseAPI);
        ASSERT_NE(transport, nullptr);
        EXPECT_EQ(transport->m_delay, 0u);
        EXPECT_FALSE(transport->m_waitInterrupt);
        expectClass(instance->m_fpAPI, row.fp, "FP");
        expectClass(instance->m_devAPI, row.dev, "Dev");
        expectClass(instance->m_testAPI, row.test, "Test");
        expectClass(instance->m_qbtxAPI, row.qbtx, "QBTX");
        // The four names are the same for every row, even where a family is null, because
        // expectClass has already dealt with those; this call covers the families outside the
        // list.
        cosapitest::expectOnlyFamilies(*instance, {"FP", "Dev", "Test", "QBTX"});
        COSFactory::releaseCOSInstance(instance);
    }
}

// The match-on-chip twin that no row creates hands out no fingerprint API.
TEST(FactoryUSBFurtherCores, TheRawAccessExtensionCoreOffersNoFingerprintAPI) {
    WBFQBTXMOCFPModulePureCore core(USB_MOC_TR742);
    FPAPI* fp = nullptr;
    // A missing family is not an error: the call returns OK with a null pointer, so a caller has
    // to look at the pointer as well as the result.
    EXPECT_EQ(core.getFPAPI(&fp), cosret::OK);
    EXPECT_EQ(fp, nullptr);
    DevAPI* dev = nullptr;
    QBTXAPI* qbtx = nullptr;
    ASSERT_EQ(core.getDevAPI(&dev), cosret::OK);
    ASSERT_EQ(core.getQBTXAPI(&qbtx), cosret::OK);
    expectClass(dev, &typeid(DevAPI_WBFMOCFPModulePure), "Dev");
    expectClass(qbtx, &typeid(QBTXAPI_WBFMOH160FPModule), "QBTX");
    // Fetched so that the test can delete it together with the two API objects, as no instance is
    // there to do so.
    BaseAPIEx* transport = nullptr;
    ASSERT_EQ(core.getBaseAPI(&transport), cosret::OK);
    delete dev;
    delete qbtx;
    delete transport;
}

}  // namespace
