/*
 * Checks that three COS types of Vexo disks are served by the same core class and differ in their
 * device type. For each type it first builds a whole instance and inspects the transport and the
 * API objects, then asks for the bare core to see its class.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "COSAPI/COSFactory.h"
#include "COSAPI/COSInstance.h"
#include "COSAPI/cores/VexoDiskCore.h"
#include "COSAPI/disk/AuthAPI_VexoDisk.h"
#include "COSAPI/disk/DevAPI_VexoDisk.h"
#include "COSAPI/disk/DiskAPI_VexoDisk.h"
#include "COSAPI/disk/FPAPI_VexoDisk.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"

namespace {

struct VexoRow {
    uint32_t type;
    uint32_t devType;
};

// The three Vexo disk models: one core, the COS type the only difference.
TEST(FactoryVexoDisk, OneCoreForTheThreeModels) {
    const VexoRow rows[] = {{0x0D, 0x11}, {0x0E, 0x12}, {0x0F, 0x13}};
    for (const VexoRow& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.type);
        const auto type = static_cast<_COSAPI_COSTYPE>(row.type);
        COSInstance* instance = nullptr;
        ASSERT_EQ(COSFactory::getCOSInstance(nullptr, type, &instance), cosret::OK);
        // This has to end the test on null, since typeid applied to a dereferenced null pointer of
        // a polymorphic class throws.
        ASSERT_NE(instance->m_baseAPI, nullptr);
        // The Vexo key's transport, not the fingerprint disks' one derived from it.
        EXPECT_EQ(typeid(*instance->m_baseAPI), typeid(BaseAPIEx_Vexo));
        EXPECT_NE(dynamic_cast<FPAPI_VexoDisk*>(instance->m_fpAPI), nullptr);
        EXPECT_NE(dynamic_cast<AuthAPI_VexoDisk*>(instance->m_authAPI), nullptr);
        EXPECT_NE(dynamic_cast<DevAPI_VexoDisk*>(instance->m_devAPI), nullptr);
        EXPECT_NE(dynamic_cast<DiskAPI_VexoDisk*>(instance->m_diskAPI), nullptr);
        cosapitest::expectOnlyFamilies(*instance, {"FP", "Auth", "Dev", "Disk"});
        cosapitest::expectDevType(type, row.devType);
        COSFactory::releaseCOSInstance(instance);

        // The instance does not expose its core, so a second one is requested; it belongs to the
        // test, which deletes it.
        CommonCore* core = nullptr;
        ASSERT_EQ(COSFactory::getCommonCore(type, &core), cosret::OK);
        EXPECT_NE(dynamic_cast<VexoDiskCore*>(core), nullptr);
        delete core;
    }
}

}  // namespace
