/*
 * Runs the same enrol, verify, list and delete scenarios against two data-record module classes on
 * an emulated serial line, and checks the exact command bodies sent as well as the results. The
 * fixture owns the module under test; its helpers start an operation, put a finger on the emulated
 * sensor, poll the state until it settles and lift the finger again. Records in data form own
 * memory, so the tests free them. Refused calls must leave the line without a single write. The
 * last two tests concern the Adv class alone: an abort while it waits, and giving up on a module
 * that never gets further.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "COSAPI/fpmodule/FPAPI_SerialMOCDataAdvFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOCDataFPModule.h"
#include "tests/unit/fpmodule/FPModuleTestSupport.h"
#include "tests/unit/fpmodule/SerialModuleTestSupport.h"

// The data-record modules on a serial line, against the emulated module.
namespace {

using fptest::Bytes;
using fptest::enrollMessage;
using fptest::waitBeyond;

// The 64-byte data-area record of a slot and uuid as the module keeps it.
Bytes areaRecord(uint16_t slot, const uint8_t* uuid) {
    // Byte 0 stays 0, the slot follows low byte first, then the uuid length, the uuid in bytes 4
    // to 35, and zeros to the end. Slot 5 starts 00 05 00 20. `uuid` must point at 32 readable
    // bytes.
    Bytes record(64, 0);
    record[1] = static_cast<uint8_t>(slot & 0xFF);
    record[2] = static_cast<uint8_t>(slot >> 8);
    record[3] = 32;
    std::copy(uuid, uuid + 32, record.begin() + 4);
    return record;
}

// In a TYPED_TEST this fixture is a dependent base class, so its members are reached through
// `this->`. The TEST_F tests at the end name a concrete type and need no such prefix.
template <class Api>
class SerialDataModule : public fptest::SerialModuleTest {
  protected:
    void SetUp() override {
        fptest::SerialModuleTest::SetUp();
        api = std::make_unique<Api>(&transport);
    }
    void TearDown() override {
        // The module holds a pointer to the fixture's transport, so it goes first, while the
        // transport and line still exist.
        api.reset();
        fptest::SerialModuleTest::TearDown();
    }

    // Enrols `finger` into `slot` with one touch; the completed record in data form.
    COSAPI_RET enrol(uint64_t slot, const std::string& finger, _COSAPI_FPRecord* record) {
        const _COSAPI_EnrollFPMessage message = enrollMessage(slot, 1);
        COSAPI_RET ret = api->enrollFP(device(), &ctx, &message);
        // A refused start returns before the touch, so no finger is left on the sensor.
        if (ret != cosret::OK) {
            return ret;
        }
        fingers().touch(finger);
        // The one-byte marker puts the record in data form before the first poll. A completed
        // enrolment replaces it, which the tests see as a length of 34 instead of 1.
        const Bytes marker{0};
        COSAPI_InitFPRecord_Data(record, marker.data(), marker.size());
        ret = waitBeyond(cosret::DEV_WAITING, [&] {
            COSAPI_RET state = api->getEnrollFPState(device(), &ctx, nullptr, record);
            // Intermediate finger reports count as waiting here, so polling goes on until the
            // enrolment has completed or failed.
            return cosret::isInProgress(state) ? cosret::DEV_WAITING : state;
        });
        fingers().lift();
        return ret;
    }

    // The caller picks the form of the matched record by initialising `result->record` beforehand.
    // Polling stops at the first state other than DEV_WAITING, and the match count is not passed
    // on.
    COSAPI_RET verify(_COSAPI_VerifyFPResult* result) {
        _COSAPI_VerifyFPMessage range = fptest::rangeMessage(0, 10);
        COSAPI_RET ret = api->verifyFP(device(), &ctx, &range);
        if (ret != cosret::OK) {
            return ret;
        }
        fingers().touch("A");
        unsigned long count = 0;
        ret = waitBeyond(cosret::DEV_WAITING, [&] {
            return api->getVerifyFPState(device(), &ctx, nullptr, result, &count);
        });
        fingers().lift();
        return ret;
    }

    // Tests may reset this early, to end the module before they count what it sent.
    std::unique_ptr<Api> api;
};

using SerialDataModules =
    ::testing::Types<FPAPI_SerialMOCDataFPModule, FPAPI_SerialMOCDataAdvFPModule>;
TYPED_TEST_SUITE(SerialDataModule, SerialDataModules);

TYPED_TEST(SerialDataModule, EnrolmentStoresItsIdentityInTheDataArea) {
    // Held polls are switched on for the Adv class only; deriving the flag from the type parameter
    // lets one test body serve both classes.
    this->fingers().setHeldPolls(std::is_same<TypeParam, FPAPI_SerialMOCDataAdvFPModule>::value);
    _COSAPI_FPRecord record{};
    ASSERT_EQ(this->enrol(5, "A", &record), cosret::OK);
    ASSERT_EQ(record.type, COSAPI_FPRECORD_DATA);
    // Two slot bytes plus the 32-byte uuid. Here the slot stands high byte first, 00 05, the
    // reverse of its order in the data-area record.
    ASSERT_EQ(record.length, 34u);
    EXPECT_EQ(Bytes(record.data, record.data + 2), (Bytes{0x00, 0x05}));
    // Slot 5 lies at 5 * 64 = 320 = 0x0140, sent high byte first and followed by the length 0x0040
    // = 64.
    EXPECT_EQ(this->bodiesOf(0xA6), (std::vector<Bytes>{{0xA6, 0x01, 0x40, 0x00, 0x40}}));
    Bytes write{0xA5, 0x01, 0x40, 0x00, 0x40};
    // The expected record is built from the uuid handed to the caller, so the returned identity
    // and the stored one have to agree.
    const Bytes stored = areaRecord(5, record.data + 2);
    write.insert(write.end(), stored.begin(), stored.end());
    EXPECT_EQ(this->bodiesOf(0xA5), (std::vector<Bytes>{write}));
    EXPECT_EQ(this->fingers().slots(), (std::map<uint16_t, std::string>{{5, "A"}}));
    COSAPI_FreeFPRecord(&record);
}

TYPED_TEST(SerialDataModule, VerificationListAndDeletion) {
    this->fingers().setHeldPolls(std::is_same<TypeParam, FPAPI_SerialMOCDataAdvFPModule>::value);
    _COSAPI_FPRecord enrolled{};
    ASSERT_EQ(this->enrol(2, "A", &enrolled), cosret::OK);
    // Finger B goes straight into the finger model, bypassing the module class, so no data-area
    // record is written for slot 7.
    ASSERT_TRUE(this->fingers().store(7, "B"));

    _COSAPI_VerifyFPResult result{};
    const Bytes marker{0};
    COSAPI_InitFPRecord_Data(&result.record, marker.data(), marker.size());
    ASSERT_EQ(this->verify(&result), cosret::OK);
    ASSERT_EQ(result.record.type, COSAPI_FPRECORD_DATA);
    EXPECT_EQ(Bytes(result.record.data, result.record.data + result.record.length),
              Bytes(enrolled.data, enrolled.data + enrolled.length));
    COSAPI_FreeFPRecord(&result.record);

    _COSAPI_FPRecord listed[4] = {};
    // The count goes in as the capacity of the array and comes back as the number of records
    // found.
    unsigned long count = 4;
    ASSERT_EQ(this->api->getFPList(this->device(), &this->ctx, listed, &count), cosret::OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(this->api->isFPRecordsEqual(this->device(), &this->ctx, &listed[0], &enrolled),
              cosret::OK);
    EXPECT_EQ(this->api->isFPRecordsEqual(this->device(), &this->ctx, &listed[1], &enrolled),
              cosret::IN_DATA_INVALID);
    _COSAPI_FPRecord bios[4] = {};
    count = 4;
    ASSERT_EQ(this->api->getFPListBios(this->device(), &this->ctx, bios, &count), cosret::OK);
    ASSERT_EQ(count, 2u);
    // The BIOS listing identifies fingers by slot number in `index`, where the listing above is
    // compared as whole records.
    EXPECT_EQ(bios[0].index, 2u);
    EXPECT_EQ(bios[1].index, 7u);
    // Counted over all that the test has sent so far, both listings included.
    EXPECT_EQ(this->bodiesOf(0x1E).size(), 1u);

    ASSERT_EQ(this->api->deleteFP(this->device(), &this->ctx, &listed[0], 1), cosret::OK);
    EXPECT_EQ(this->fingers().slots(), (std::map<uint16_t, std::string>{{7, "B"}}));
    // A null list with count 0 deletes whatever is left, here slot 7.
    ASSERT_EQ(this->api->deleteFP(this->device(), &this->ctx, nullptr, 0), cosret::OK);
    EXPECT_TRUE(this->fingers().slots().empty());
    for (_COSAPI_FPRecord& record : listed) {
        COSAPI_FreeFPRecord(&record);
    }
    COSAPI_FreeFPRecord(&enrolled);
}

TYPED_TEST(SerialDataModule, ListMatchWithoutTheFeatureSendsNothing) {
    // Without a feature block there is nothing to say that list matching is available, so the call
    // must be refused before a write.
    this->transport.m_feature = nullptr;
    _COSAPI_FPRecord list[1] = {fptest::indexRecord(1)};
    _COSAPI_VerifyFPMessage message{};
    message.mode = COSAPI_VERIFY_LIST;
    message.list = list;
    message.count = 1;
    EXPECT_EQ(this->api->verifyFP(this->device(), &this->ctx, &message), cosret::NOT_SUPPORTED);
    EXPECT_TRUE(this->line->writes().empty());
}

TYPED_TEST(SerialDataModule, NoBlockUpload) {
    unsigned long length = 0;
    EXPECT_EQ(this->api->getSensorImage(this->device(), &this->ctx, 3, nullptr, &length),
              cosret::NOT_SUPPORTED);
    EXPECT_TRUE(this->line->writes().empty());
}

TYPED_TEST(SerialDataModule, SlotsBeyondTheirFieldsAreRefusedBeforeSending) {
    // 0x10000 does not fit the slot field; 1024 fits it, but its record's offset in
    // the data area does not fit the offset field.
    for (uint64_t slot : {uint64_t{0x10000}, uint64_t{1024}}) {
        // A record's offset is slot * 64: 1023 gives 65472 = 0xFFC0, which fits 16 bits, while
        // 1024 gives 65536 = 0x10000, which does not.
        SCOPED_TRACE(slot);
        const _COSAPI_EnrollFPMessage message = enrollMessage(slot, 1);
        EXPECT_EQ(this->api->enrollFP(this->device(), &this->ctx, &message), cosret::ARGUMENTBAD);
    }
    const _COSAPI_FPRecord beyond = fptest::indexRecord(0x10000);
    EXPECT_EQ(this->api->deleteFP(this->device(), &this->ctx, &beyond, 1), cosret::ARGUMENTBAD);
    EXPECT_TRUE(this->line->writes().empty());
}

using SerialDataAdvModule = SerialDataModule<FPAPI_SerialMOCDataAdvFPModule>;

TEST_F(SerialDataAdvModule, AbortIsWrittenWhileTheWorkerWaits) {
    // With polls held, the enrolment is still waiting when the abort is called.
    fingers().setHeldPolls(true);
    const _COSAPI_EnrollFPMessage message = enrollMessage(5, 3);
    ASSERT_EQ(api->enrollFP(device(), &ctx, &message), cosret::OK);
    EXPECT_EQ(api->abortFP(device(), &ctx), cosret::OK);
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING,
                         [&] { return api->getEnrollFPState(device(), &ctx, nullptr, nullptr); }),
              cosret::DEV_OP_CANCEL);
    // The module is destroyed before the counts are taken, so they cover all it sent.
    api.reset();
    // A cancelled enrolment must not leave an identity in the data area.
    EXPECT_TRUE(bodiesOf(0xA5).empty());
    EXPECT_EQ(bodiesOf(0xF2).size(), 1u);
}

// No finger is touched and no abort is sent, so the only way out of waiting is the module class's
// own limit. The exact request count below pins that limit.
TEST_F(SerialDataAdvModule, ModuleThatKeepsAnsweringWaitingIsGivenUp) {
    const _COSAPI_EnrollFPMessage message = enrollMessage(5, 3);
    ASSERT_EQ(api->enrollFP(device(), &ctx, &message), cosret::OK);
    EXPECT_EQ(waitBeyond(cosret::DEV_WAITING,
                         [&] { return api->getEnrollFPState(device(), &ctx, nullptr, nullptr); }),
              cosret::DEV_TIMEOUT);
    api.reset();
    EXPECT_EQ(bodiesOf(0xF1).size(), 129u);
}

}  // namespace
