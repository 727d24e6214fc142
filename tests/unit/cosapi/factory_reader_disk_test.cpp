/*
 * Checks what the factory builds for card readers, CCore devices, Bluetooth devices and disks,
 * then connects a few of those types to emulated devices. The table test creates an instance per
 * row and compares its transport, its API objects and, for fingerprint disks, the channel record
 * they were given. The connection tests route a device type to an emulated link, connect by COS
 * type, and check both the result of the public call and what the device received. A PIN check
 * runs with keyed and plain disks to show which types encrypt their sectors.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSFactory.h"
#include "COSAPI/COSInstance.h"
#include "COSAPI/CommonCore.h"
#include "COSAPI/devices/AuthAPI_CCoreTF.h"
#include "COSAPI/devices/DevAPI_Bluetooth.h"
#include "COSAPI/devices/DevAPI_CCIDCommon.h"
#include "COSAPI/devices/DevAPI_CCIDFPLoader.h"
#include "COSAPI/devices/DevAPI_CCoreBlockDisk.h"
#include "COSAPI/devices/DevAPI_CCoreTF.h"
#include "COSAPI/devices/DiskAPI_CCoreBlockDisk.h"
#include "COSAPI/devices/PrinterAPI_BluetoothPrinter.h"
#include "COSAPI/devices/ReaderAPI_CCIDCommon.h"
#include "COSAPI/devices/SPIAPI_WBFFPModule.h"
#include "COSAPI/devices/TQBNAPI_CCoreTF.h"
#include "COSAPI/disk/AuthAPI_FPDiskBase.h"
#include "COSAPI/disk/AuthAPI_FPDiskVRKO.h"
#include "COSAPI/disk/AuthAPI_Safe2Disk.h"
#include "COSAPI/disk/DevAPI_FPDiskBase.h"
#include "COSAPI/disk/DevAPI_FPDiskVRKO.h"
#include "COSAPI/disk/DevAPI_SafeDisk.h"
#include "COSAPI/disk/DiskAPI_FPDiskBase.h"
#include "COSAPI/disk/DiskAPI_FPDiskType2.h"
#include "COSAPI/disk/DiskAPI_FPDiskType3.h"
#include "COSAPI/disk/DiskAPI_FPDiskVRKO.h"
#include "COSAPI/disk/DiskAPI_Safe2Disk.h"
#include "COSAPI/disk/DiskAPI_SafeDisk.h"
#include "COSAPI/disk/FPAPI_FPDiskBase.h"
#include "COSAPI/disk/FPAPI_FPDiskVRKO.h"
#include "COSAPI/disk/TaxAPI_TaxDisk.h"
#include "COSAPI/management/DevAPI_USBMockSPI.h"
#include "COSAPI/protocol/BaseAPIEx_Bluetooth.h"
#include "COSAPI/protocol/BaseAPIEx_CCIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_CCore.h"
#include "COSAPI/protocol/BaseAPIEx_CCoreCryptStore.h"
#include "COSAPI/protocol/BaseAPIEx_SafeDisk.h"
#include "COSAPI/protocol/BaseAPIEx_USBMockSPI.h"
#include "COSAPI/protocol/BaseAPIEx_Vexo.h"
#include "tests/unit/cosapi/CosapiTestSupport.h"
#include "tests/unit/cosapi/RoutedDeviceType.h"
#include "tests/unit/disk/DiskApiTestSupport.h"
#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

using Class = const std::type_info*;

// Turns a class into a pointer to its type information, so that a table cell can hold either a
// class or null.
template <class T>
Class cls() {
    return &typeid(T);
}

// Whether the fingerprint disk's objects carry the transport's channel record.
enum class Channel { None, Set, Clear };

// One row: the type, its device type, the class of the transport and of each API slot
// (null: the slot stays empty), and the channel its disk objects were given.
struct ReaderRow {
    uint32_t type;
    // Expected answer of the lookup from COS type to device type, a separate check from the
    // classes built.
    _DEV_DEVTYPE devType;
    Class transport;
    Class fp;
    Class auth;
    Class dev;
    Class disk;
    Class reader;
    Class tqbn;
    Class tax;
    Class printer;
    Class spi;
    // Set means the objects point to the transport's record, Clear means they hold null, and None
    // means the row is not examined for it.
    Channel channel;
};

// The channel records of the four fingerprint-disk objects, which keep them to themselves.
struct FPPeek : DiskFPAPI {
    // The member is reachable only from a derived class, so its address is taken through the peek
    // type. For an inherited member that address has the base class's type, which lets it be
    // applied to a real object that is not a peek object. The object passed in must derive from
    // DiskFPAPI, since the cast result is used directly.
    static const CmdCryptParam* of(const FPAPI* api) {
        return dynamic_cast<const DiskFPAPI*>(api)->*(&FPPeek::m_channel);
    }
};
struct AuthPeek : AuthAPI_FPDiskBase {
    // Works like the fingerprint peek, with the base disk class as the one the object must derive
    // from.
    static const CmdCryptParam* of(const AuthAPI* api) {
        return dynamic_cast<const AuthAPI_FPDiskBase*>(api)->*(&AuthPeek::m_channel);
    }
};
struct DevPeek : DevAPI_FPDiskBase {
    // Here the pointer is to a member function, so the result is called; the extra parentheses are
    // needed because the call binds tighter than the member access.
    static const CmdCryptParam* of(const DevAPI* api) {
        return (dynamic_cast<const DevAPI_FPDiskBase*>(api)->*(&DevPeek::channel))();
    }
};
struct DiskPeek : DiskAPI_FPDiskBase {
    // Same approach for the disk object, whose field has a different name from the others.
    static const CmdCryptParam* of(const DiskAPI* api) {
        return dynamic_cast<const DiskAPI_FPDiskBase*>(api)->*(&DiskPeek::m_channelParam);
    }
};

void expectChannel(const COSInstance& instance, Channel channel) {
    // Also the path for the VRKO disks, which use the same transport class but are not examined
    // for a channel.
    if (channel == Channel::None) {
        return;
    }
    auto* transport = dynamic_cast<BaseAPIEx_VexoTR*>(instance.m_baseAPI);
    ASSERT_NE(transport, nullptr);
    // The comparison is by address, not content: a Set row must point at the record inside this
    // very transport, so a copy with equal bytes would fail. That pointer is good only while the
    // transport lives.
    const CmdCryptParam* expected = channel == Channel::Set ? &transport->m_cryptParam : nullptr;
    EXPECT_EQ(FPPeek::of(instance.m_fpAPI), expected);
    EXPECT_EQ(AuthPeek::of(instance.m_authAPI), expected);
    EXPECT_EQ(DevPeek::of(instance.m_devAPI), expected);
    EXPECT_EQ(DiskPeek::of(instance.m_diskAPI), expected);
}

// Columns after the transport run fp, auth, dev, disk, reader, tqbn, tax, printer, spi, and the
// compiler does not notice a class placed in the wrong one. The Vexo transport appears with all
// three channel values: types 0x16, 0x1D and 0x1E are Set, 0xB1 is Clear, and the VRKO types are
// None. Type 0x3B has the classes of 0x11 plus a tax object.
const ReaderRow kReaderRows[] = {
    {0x1B, 0x0D, cls<BaseAPIEx_CCIDKey>(), nullptr, nullptr, cls<DevAPI_CCIDCommon>(), nullptr,
     cls<ReaderAPI_CCIDCommon>(), nullptr, nullptr, nullptr, nullptr, Channel::None},
    {0x3C, 0x34, cls<BaseAPIEx_CCIDKey>(), nullptr, nullptr, cls<DevAPI_CCIDFPLoader>(), nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, Channel::None},
    {0x27, 0x26, cls<BaseAPIEx_CCore>(), nullptr, cls<AuthAPI_CCoreTF>(), cls<DevAPI_CCoreTF>(),
     nullptr, nullptr, cls<TQBNAPI_CCoreTF>(), nullptr, nullptr, nullptr, Channel::None},
    {0x2B, 0x28, cls<BaseAPIEx_CCore>(), nullptr, cls<AuthAPI_CCoreTF>(), cls<DevAPI_CCoreTF>(),
     nullptr, nullptr, cls<TQBNAPI_CCoreTF>(), nullptr, nullptr, nullptr, Channel::None},
    {0x2C, 0x29, cls<BaseAPIEx_CCoreCryptStore>(), nullptr, nullptr, cls<DevAPI_CCoreBlockDisk>(),
     cls<DiskAPI_CCoreBlockDisk>(), nullptr, nullptr, nullptr, nullptr, nullptr, Channel::None},
    {0x2A, 0x27, cls<BaseAPIEx_Bluetooth>(), nullptr, nullptr, cls<DevAPI_BluetoothKeyboard>(),
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, Channel::None},
    {0x45, 0x3C, cls<BaseAPIEx_Bluetooth>(), nullptr, nullptr, cls<DevAPI_BluetoothPrinter>(),
     nullptr, nullptr, nullptr, nullptr, cls<PrinterAPI_BluetoothPrinter>(), nullptr,
     Channel::None},
    {0x8D, 0x5D, cls<BaseAPIEx_USBMockSPI>(), nullptr, nullptr, cls<DevAPI_USBMockSPI>(), nullptr,
     nullptr, nullptr, nullptr, nullptr, cls<SPIAPI_WBFFPModule>(), Channel::None},
    {0x16, 0x1B, cls<BaseAPIEx_VexoTR>(), cls<FPAPI_FPDiskType1>(), cls<AuthAPI_FPDiskType1>(),
     cls<DevAPI_FPDiskType1>(), cls<DiskAPI_FPDiskType1>(), nullptr, nullptr, nullptr, nullptr,
     nullptr, Channel::Set},
    {0x1D, 0x20, cls<BaseAPIEx_VexoTR>(), cls<FPAPI_FPDiskType2>(), cls<AuthAPI_FPDiskType2>(),
     cls<DevAPI_FPDiskType2>(), cls<DiskAPI_FPDiskType2>(), nullptr, nullptr, nullptr, nullptr,
     nullptr, Channel::Set},
    {0x1E, 0x21, cls<BaseAPIEx_VexoTR>(), cls<FPAPI_FPDiskType3>(), cls<AuthAPI_FPDiskType3>(),
     cls<DevAPI_FPDiskType3>(), cls<DiskAPI_FPDiskType3>(), nullptr, nullptr, nullptr, nullptr,
     nullptr, Channel::Set},
    {0xB1, 0x6C, cls<BaseAPIEx_VexoTR>(), cls<FPAPI_FPDiskBase>(), cls<AuthAPI_FPDiskBase>(),
     cls<DevAPI_FPDiskBase>(), cls<DiskAPI_FPDiskBase>(), nullptr, nullptr, nullptr, nullptr,
     nullptr, Channel::Clear},
    {0x11, 0x17, cls<BaseAPIEx_VexoTR>(), cls<FPAPI_FPDiskVRKO>(), cls<AuthAPI_FPDiskVRKO>(),
     cls<DevAPI_FPDiskVRKO>(), cls<DiskAPI_FPDiskVRKO>(), nullptr, nullptr, nullptr, nullptr,
     nullptr, Channel::None},
    {0x3B, 0x32, cls<BaseAPIEx_VexoTR>(), cls<FPAPI_FPDiskVRKO>(), cls<AuthAPI_FPDiskVRKO>(),
     cls<DevAPI_FPDiskVRKO>(), cls<DiskAPI_FPDiskVRKO>(), nullptr, nullptr, cls<TaxAPI_TaxDisk>(),
     nullptr, nullptr, Channel::None},
    {0x13, 0x18, cls<BaseAPIEx_SafeDisk>(), nullptr, nullptr, cls<DevAPI_SafeDisk>(),
     cls<DiskAPI_SafeDisk>(), nullptr, nullptr, nullptr, nullptr, nullptr, Channel::None},
    {0x32, 0x2B, cls<BaseAPIEx_SafeDisk>(), nullptr, nullptr, cls<DevAPI_SafeDisk>(),
     cls<DiskAPI_SafeDisk>(), nullptr, nullptr, nullptr, nullptr, nullptr, Channel::None},
    {0xAF, 0x6B, cls<BaseAPIEx_SafeDisk>(), nullptr, cls<AuthAPI_Safe2Disk>(),
     cls<DevAPI_SafeDisk>(), cls<DiskAPI_Safe2Disk>(), nullptr, nullptr, nullptr, nullptr, nullptr,
     Channel::None},
};

TEST(FactoryReaderDisk, EveryRowBuildsItsTransportAndObjects) {
    for (const ReaderRow& row : kReaderRows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.type);
        const auto type = static_cast<_COSAPI_COSTYPE>(row.type);
        // No row expects 0, so a lookup that reports success without writing a result fails the
        // next comparison.
        _DEV_DEVTYPE devType = 0;
        EXPECT_EQ(COSAPI_DevTypeFromCOSType(type, &devType), cosret::OK);
        EXPECT_EQ(devType, row.devType);
        COSInstance* instance = nullptr;
        // The null device is enough because the test only inspects classes and pointers and sends
        // nothing.
        ASSERT_EQ(COSFactory::getCOSInstance(nullptr, type, &instance), cosret::OK);
        cosapitest::expectClass(instance->m_baseAPI, row.transport, "transport");
        cosapitest::expectClass(instance->m_fpAPI, row.fp, "fp");
        cosapitest::expectClass(instance->m_authAPI, row.auth, "auth");
        cosapitest::expectClass(instance->m_devAPI, row.dev, "dev");
        cosapitest::expectClass(instance->m_diskAPI, row.disk, "disk");
        cosapitest::expectClass(instance->m_readerAPI, row.reader, "reader");
        cosapitest::expectClass(instance->m_tqbnAPI, row.tqbn, "tqbn");
        cosapitest::expectClass(instance->m_taxAPI, row.tax, "tax");
        cosapitest::expectClass(instance->m_printerAPI, row.printer, "printer");
        cosapitest::expectClass(instance->m_spiAPI, row.spi, "spi");
        // Lists the nine families compared above; a family added to the table needs its own
        // comparison and its name here.
        cosapitest::expectOnlyFamilies(
            *instance, {"FP", "Auth", "Dev", "Disk", "Reader", "TQBN", "Tax", "Printer", "SPI"});
        // Runs before the release, because it reads both the transport and the four disk objects
        // of the instance.
        expectChannel(*instance, row.channel);
        COSFactory::releaseCOSInstance(instance);
    }
}

TEST(FactoryReaderDisk, EachGetterCallBuildsANewObjectAndANullOutputIsRefused) {
    CommonCore* core = nullptr;
    ASSERT_EQ(COSFactory::getCommonCore(MASS_TAX_UDISK, &core), cosret::OK);
    // A null output is refused both for a family this core offers, Tax, and for one it does not,
    // Reader.
    EXPECT_EQ(core->getUserBaseAPI(nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(core->getTaxAPI(nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(core->getReaderAPI(nullptr), cosret::ARGUMENTBAD);
    TaxAPI* first = nullptr;
    TaxAPI* second = nullptr;
    ASSERT_EQ(core->getTaxAPI(&first), cosret::OK);
    ASSERT_EQ(core->getTaxAPI(&second), cosret::OK);
    // Two calls give two separate objects, and both have to be deleted below.
    EXPECT_NE(first, second);
    // The marker proves that a missing family is reported by writing null along with success, not
    // by leaving the pointer alone.
    ReaderAPI* reader = reinterpret_cast<ReaderAPI*>(0x1);
    EXPECT_EQ(core->getReaderAPI(&reader), cosret::OK);
    EXPECT_EQ(reader, nullptr);
    BaseAPIEx* transport = nullptr;
    ASSERT_EQ(core->getBaseAPI(&transport), cosret::OK);
    // Nothing here is freed by the core, so each object is deleted by hand, the transport last.
    delete first;
    delete second;
    delete core;
    delete transport;
}

// A CCore TF card answering every APDU with a retry count of 5.
class CCoreConnection : public devicetest::FrameDeviceTest {
  protected:
    // One data byte, 05, followed by the success status 90 00.
    CCoreConnection() { answerWith(devicetest::hex("05 9000")); }
};

TEST_F(CCoreConnection, APinQueryReachesTheCardByItsCOSType) {
    // Set up before connecting by type and still in scope at the disconnect. Device type 0x28 is
    // the one the table pairs with COS type 0x2B.
    cosapitest::RoutedDeviceType route(0x28, *link);
    void* handle = nullptr;
    ASSERT_EQ(cosapitest::connectByType(CCORE_TFCARD, "ccore-0", nullptr, &handle), cosret::OK);
    // Starts at 0 so that the 5 checked below can only come from the card's answer.
    unsigned long count = 0;
    EXPECT_EQ(COSAPI_GetRetryCount(handle, nullptr, 1, &count), cosret::OK);
    EXPECT_EQ(count, 5u);
    // A single frame shows that connecting by itself sends no command to the card.
    ASSERT_EQ(firmware.frames().size(), 1u);
    // The call passes 1 as its third argument, yet both parameter bytes of the command, the third
    // and fourth, stay 00.
    EXPECT_EQ(devicetest::ToHex(firmware.frames()[0]),
              devicetest::ToHex(devicetest::hex("80200000 000000")));
    // The card's refusal comes back as its library code.
    answerWith(devicetest::hex("6982"));
    // In ISO 7816 the status 69 82 means the security status is not satisfied, which the library
    // reports as a needed PIN.
    EXPECT_EQ(COSAPI_GetRetryCount(handle, nullptr, 1, &count), cosret::DEV_NEED_PIN);
    EXPECT_EQ(COSAPI_DisConnect(handle, nullptr), cosret::OK);
}

// A fingerprint disk holding the secure-disk key and the PIN 1234.
class KeyedDiskConnection : public disktest::DiskApiTest {
  protected:
    // PIN slot 0 is the one the tests name in their verify calls, so the stored and the presented
    // PIN meet.
    KeyedDiskConnection() : DiskApiTest(disktest::kTRKey) { disk->state.setPin(0, disktest::kPin); }
};

// The same disk without a key: its sectors travel plain.
class PlainDiskConnection : public disktest::DiskApiTest {
  protected:
    PlainDiskConnection() : DiskApiTest(std::nullopt) { disk->state.setPin(0, disktest::kPin); }
};

// Connects `type`, verifies the PIN through the public calls and disconnects.
void verifyThroughTheLibrary(emu::UserDevice& link, uint32_t type, _DEV_DEVTYPE devType,
                             COSAPI_RET expected) {
    // Type and device type must belong together, because the route is chosen by one and the
    // connection by the other; the table holds the matching pairs.
    cosapitest::RoutedDeviceType route(devType, link);
    void* handle = nullptr;
    ASSERT_EQ(
        cosapitest::connectByType(static_cast<_COSAPI_COSTYPE>(type), "disk-0", nullptr, &handle),
        cosret::OK);
    // The expected code is passed in, while connecting and disconnecting must succeed whatever the
    // PIN check returns.
    EXPECT_EQ(COSAPI_VerifyPIN(handle, nullptr, 0, disktest::kPin.data(), disktest::kPin.size()),
              expected);
    EXPECT_EQ(COSAPI_DisConnect(handle, nullptr), cosret::OK);
}

TEST_F(KeyedDiskConnection, TheFirstTypeTalksUnderTheChannelKey) {
    verifyThroughTheLibrary(*link, MASS_FPDISK_TYPE1, 0x1B, cosret::OK);
    // With no sector refused, the keyed disk accepted everything it was sent, so the library used
    // the key the disk holds.
    EXPECT_EQ(firmware.refusedSectors(), 0u);
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0].command, 0x53);
    // The PIN 1234 as ASCII digits, 31 32 33 34, with no length byte or padding around it.
    EXPECT_EQ(disktest::ToHex(commands()[0].data), "31323334");
}

// Counterpart of the keyed test: the same PIN command arrives on a disk without a key, from the
// type whose table row has its channel Clear.
TEST_F(PlainDiskConnection, TheAlcorDiskTalksPlain) {
    verifyThroughTheLibrary(*link, MASS_TRDISK, 0x6C, cosret::OK);
    EXPECT_EQ(firmware.refusedSectors(), 0u);
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0].command, 0x53);
}

TEST_F(KeyedDiskConnection, TheAlcorDiskSendsNoKeyedSector) {
    // The disk holds a key that the plain connection does not use: it refuses the sector.
    cosapitest::RoutedDeviceType route(0x6C, *link);
    void* handle = nullptr;
    ASSERT_EQ(cosapitest::connectByType(MASS_TRDISK, "disk-0", nullptr, &handle), cosret::OK);
    // Only failure is required, not a particular code.
    EXPECT_NE(COSAPI_VerifyPIN(handle, nullptr, 0, disktest::kPin.data(), disktest::kPin.size()),
              cosret::OK);
    // A lower bound, so the test still holds if the library sends the refused sector more than
    // once.
    EXPECT_GE(firmware.refusedSectors(), 1u);
    // The refusal comes before any command is recorded, so the PIN check never reaches the disk's
    // command handling.
    EXPECT_TRUE(commands().empty());
    // Disconnecting must still succeed after the failed exchange.
    EXPECT_EQ(COSAPI_DisConnect(handle, nullptr), cosret::OK);
}

}  // namespace
