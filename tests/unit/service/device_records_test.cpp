#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "COSAPI/protocol/ReplyStep.h"
#include "tests/unit/service/ServiceDeviceFixture.h"

namespace {

using svctest::usbEntry;

// A module whose records are slot indexes, with the configured range 50 to 99.
class DeviceRecordsTest : public svctest::ServiceDeviceTest {
  protected:
    void SetUp() override {
        useConfig(svctest::configText(usbEntry(
            svctest::kDataTR560, "\"start_enroll_id\": 50, \"max_total_record_count\": 50")));
        _tr_features& f = m_state->m_bioDevs.features[0];
        f.start_enroll_id = 50;
        f.max_total_record_count = 50;
        std::memset(m_state->m_bioDevs.devInfos[0].pbSerialNumber, 0x5A, 32);
        m_state->m_id = "alice";
        m_state->m_options = svctest::connectionOptions();
        m_state->m_bioDevs.connected = true;
    }
    // Stores a record file for a slot under a user and finger name.
    void storeSlot(const std::string& user, const char* finger, uint64_t slot) {
        _COSAPI_FPRecord record{};
        COSAPI_InitFPRecord_Index(&record, slot);
        m_state->m_finger = finger;
        _tr_store_data store;
        ASSERT_EQ(m_device->fpRecord2StoreData(&record, &store), cosret::OK);
        ASSERT_EQ(m_files->storeFinger(user, &store), cosret::OK);
    }
    // The same for a module of another serial number.
    void storeSlotOfAnotherModule(const std::string& user, const char* finger, uint64_t slot) {
        unsigned char* serial = m_state->m_bioDevs.devInfos[0].pbSerialNumber;
        std::memset(serial, 0x33, 32);
        storeSlot(user, finger, slot);
        std::memset(serial, 0x5A, 32);
    }
    size_t filesOf(const std::string& user) {
        size_t count = 0;
        m_files->readFingers(user, nullptr, &count);
        return count;
    }
    void moduleSlots(std::initializer_list<uint64_t> slots) {
        m_library.records.clear();
        for (uint64_t slot : slots) {
            m_library.records.push_back({slot, {}});
        }
    }
};

TEST_F(DeviceRecordsTest, StoreDataFromSlotAndTemplate) {
    m_state->m_finger = "right thumb";
    _COSAPI_FPRecord slot{};
    COSAPI_InitFPRecord_Index(&slot, 0x01020304);
    _tr_store_data store;
    ASSERT_EQ(m_device->fpRecord2StoreData(&slot, &store), cosret::OK);
    EXPECT_EQ(store.record_type, 1);
    const uint32_t length = store.data_length;  // packed field: read by value
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::memcmp(store.data, "\x01\x02\x03\x04", 4), 0);
    EXPECT_STREQ(store.finger_name, "right thumb");
    EXPECT_EQ(store.device_sn[31], 0x5A);

    std::vector<unsigned char> bytes(30721, 0x33);
    for (size_t length : {size_t{30720}, size_t{30721}}) {
        _COSAPI_FPRecord data{};
        COSAPI_InitFPRecord_Data(&data, bytes.data(), length);
        EXPECT_EQ(m_device->fpRecord2StoreData(&data, &store),
                  length == 30720 ? cosret::OK : cosret::DATA_LEN_ERROR);
        COSAPI_FreeFPRecord(&data);
    }
    // A finger name must fit its field with its terminator.
    m_state->m_finger = QString(512, 'n');
    EXPECT_EQ(m_device->fpRecord2StoreData(&slot, &store), cosret::ARGUMENTBAD);
}

TEST_F(DeviceRecordsTest, SameRecordNeedsTheWholeSlotFieldAndTheModule) {
    m_state->m_finger = "f";
    _COSAPI_FPRecord slot{};
    COSAPI_InitFPRecord_Index(&slot, 58);
    _tr_store_data store;
    ASSERT_EQ(m_device->fpRecord2StoreData(&slot, &store), cosret::OK);
    EXPECT_EQ(m_device->isSameRecord(&store, &slot), cosret::OK);
    store.data_length = 5;  // a slot field is four bytes or nothing
    EXPECT_EQ(m_device->isSameRecord(&store, &slot), cosret::IN_DATA_INVALID);
    store.data_length = 4;
    store.device_sn[0] ^= 1;
    EXPECT_EQ(m_device->isSameRecord(&store, &slot), cosret::OK);  // binding off
    m_state->m_bioDevs.features[0].sn_binding = 1;
    EXPECT_EQ(m_device->isSameDevice(&store), cosret::IN_DATA_INVALID);
    EXPECT_EQ(m_device->isSameRecord(&store, &slot), cosret::IN_DATA_INVALID);
    EXPECT_EQ(m_device->isSameRecord(nullptr, &slot), cosret::ARGUMENTBAD);
}

TEST_F(DeviceRecordsTest, SystemStoreSyncWalksTheListUntilASlotOutsideTheRange) {
    struct Case {
        std::initializer_list<uint64_t> slots;
        size_t kept;
    };
    const Case cases[] = {{{3, 55, 60}, 1}, {{55, 60}, 0}, {{}, 0}, {{55, 58}, 1}};
    for (const Case& c : cases) {
        storeSlot("alice", "f", 58);
        moduleSlots(c.slots);
        EXPECT_EQ(m_device->syncInvalidSystemStores(), cosret::OK);
        EXPECT_EQ(filesOf("alice"), c.kept);
        m_files->rmdir(m_dir.file("records/alice").c_str());
    }
}

TEST_F(DeviceRecordsTest, EmptyModuleListDeletesEveryUsersFiles) {
    storeSlot("alice", "a", 55);
    storeSlot("bob", "b", 56);
    moduleSlots({});
    EXPECT_EQ(m_device->syncInvalidSystemStores(), cosret::OK);
    EXPECT_EQ(filesOf("alice"), 0u);
    EXPECT_EQ(filesOf("bob"), 0u);
}

TEST_F(DeviceRecordsTest, DeviceRecordSyncDeletesUnmatchedSlotsInsideTheRange) {
    moduleSlots({3, 55, 60, 120});
    EXPECT_EQ(m_device->syncInvalidDeviceRecords(), cosret::OK);  // no record directory at all
    EXPECT_EQ(m_library.calls, (std::vector<std::string>{"list", "delete 55", "delete 60"}));

    storeSlot("bob", "b", 61);
    moduleSlots({55, 61});
    m_library.calls.clear();
    EXPECT_EQ(m_device->syncInvalidDeviceRecords(), cosret::OK);
    EXPECT_EQ(m_library.calls, (std::vector<std::string>{"list", "delete 55"}));
}

// A record file that cannot be read may stand for any module record: the sync at start
// deletes none of them, and keeps what only stale module records would take away.
TEST_F(DeviceRecordsTest, AnUnreadableRecordFileKeepsEveryModuleRecord) {
    storeSlot("alice", "a", 55);
    storeSlot("bob", "b", 56);
    svctest::writeText(m_dir.file("records/alice/7"), "not a record");
    moduleSlots({55, 56, 57});
    EXPECT_EQ(m_device->syncInvalidDeviceRecords(), cosret::OK);
    EXPECT_EQ(m_library.calls, std::vector<std::string>());
    EXPECT_EQ(m_device->syncInvalidSystemStores(), cosret::OK);
    EXPECT_EQ(filesOf("alice"), 2u);
    EXPECT_EQ(filesOf("bob"), 1u);
    EXPECT_EQ(svctest::readWhole(m_dir.file("records/alice/7")), "not a record");
}

// Only a record directory where nothing at all is holds no records: a file, or a link
// to a store not mounted yet, keeps every module record.
TEST_F(DeviceRecordsTest, ARecordDirectoryThatCannotBeListedKeepsEveryModuleRecord) {
    moduleSlots({55, 56});
    svctest::writeText(m_dir.file("records"), "not a directory");
    EXPECT_NE(m_device->syncInvalidDeviceRecords(), cosret::OK);
    ASSERT_EQ(unlink(m_dir.file("records").c_str()), 0);
    ASSERT_EQ(symlink(m_dir.file("not-mounted").c_str(), m_dir.file("records").c_str()), 0);
    EXPECT_NE(m_device->syncInvalidDeviceRecords(), cosret::OK);
    EXPECT_EQ(m_library.calls, std::vector<std::string>());
}

// The sync sees the users that the per-user calls reach: a user's directory behind a
// link keeps its module records, and so does one behind a link that leads nowhere.
TEST_F(DeviceRecordsTest, AUserDirectoryBehindALinkKeepsItsModuleRecords) {
    storeSlot("alice", "a", 55);
    storeSlot("bob", "b", 56);
    svctest::TempDir aside;
    ASSERT_EQ(rename(m_dir.file("records/bob").c_str(), aside.file("bob").c_str()), 0);
    for (const std::string& target : {aside.file("bob"), aside.file("gone")}) {
        ASSERT_EQ(symlink(target.c_str(), m_dir.file("records/bob").c_str()), 0);
        moduleSlots({55, 56});
        m_library.calls.clear();
        EXPECT_EQ(m_device->syncInvalidDeviceRecords(), cosret::OK);
        EXPECT_EQ(m_device->syncInvalidSystemStores(), cosret::OK);
        EXPECT_EQ(m_library.calls.size(), target == aside.file("bob") ? 2u : 1u) << target;
        for (const std::string& call : m_library.calls) {
            EXPECT_EQ(call, "list");
        }
        ASSERT_EQ(unlink(m_dir.file("records/bob").c_str()), 0);
    }
    EXPECT_EQ(svctest::entries(aside.file("bob")), std::vector<std::string>{"0"});
    EXPECT_EQ(filesOf("alice"), 1u);
}

TEST_F(DeviceRecordsTest, DataRecordsAreMatchedByTemplateAndRangedBySlot) {
    m_state->m_bioDevs.features[0].record_is_vector = 1;
    m_library.records = {{52, {1, 2, 3}}, {53, {4, 5}}};
    m_state->m_finger = "f";
    _COSAPI_FPRecord data{};
    COSAPI_InitFPRecord_Data(&data, "\x04\x05", 2);
    _tr_store_data store;
    ASSERT_EQ(m_device->fpRecord2StoreData(&data, &store), cosret::OK);
    ASSERT_EQ(m_files->storeFinger("alice", &store), cosret::OK);
    COSAPI_FreeFPRecord(&data);

    EXPECT_EQ(m_device->syncInvalidDeviceRecords(), cosret::OK);
    EXPECT_EQ(m_library.calls, (std::vector<std::string>{"list", "list", "delete data3"}));
    EXPECT_EQ(m_device->syncInvalidSystemStores(), cosret::OK);
    EXPECT_EQ(filesOf("alice"), 1u);
}

TEST_F(DeviceRecordsTest, ValidStoresFilterByNameAndDropFilesWithoutModuleRecord) {
    storeSlot("alice", "left", 55);
    storeSlot("alice", "right", 56);
    storeSlot("alice", "gone", 57);
    moduleSlots({55, 56});
    size_t count = 4;
    std::vector<_tr_store_data> stores(4);
    EXPECT_EQ(m_device->getValidStores(stores.data(), &count, "nobody"), cosret::OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(filesOf("alice"), 3u);  // a name filter deletes nothing it does not consider

    count = 1;
    _COSAPI_FPRecord* records = nullptr;
    ASSERT_EQ(COSAPI_NewFPRecord(2, &records), cosret::OK);
    EXPECT_EQ(m_device->getValidRecords(records, &count, nullptr), cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(filesOf("alice"), 2u);  // "gone" has no module record

    count = 2;
    ASSERT_EQ(m_device->getValidRecords(records, &count, nullptr), cosret::OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(records[0].index, 55u);
    EXPECT_EQ(records[1].index, 56u);
    COSAPI_DeleteFPRecord(records, 2);

    count = 4;
    ASSERT_EQ(m_device->getValidStores(stores.data(), &count, "right"), cosret::OK);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(stores[0].finger_name, "right");
}

// A file is taken for gone only when two list reads in a row lack its record and agree: a
// read out of step (the answer of another command, or of the read before) disagrees with
// its neighbour, and a read that fails removes nothing. The start's sync goes the same way.
TEST_F(DeviceRecordsTest, AFileGoesOnlyWhenTwoReadsInARowLackItsRecord) {
    storeSlot("alice", "left", 55);
    storeSlot("alice", "right", 56);
    moduleSlots({55, 56});
    std::vector<_tr_store_data> stores(4);
    size_t count = 4;
    m_library.strayLists = {{}};
    EXPECT_EQ(m_device->getValidStores(stores.data(), &count, nullptr),
              cosret::RECEIVE_DATA_INVALID);
    m_library.strayLists = {{{55, {}}}};
    m_library.listResults = {cosret::OK, cosret::DEV_TIMEOUT};
    count = 4;
    EXPECT_EQ(m_device->getValidStores(stores.data(), &count, nullptr), cosret::DEV_TIMEOUT);
    m_library.strayLists = {{{55, {}}}};
    EXPECT_EQ(m_device->syncInvalidSystemStores(), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(filesOf("alice"), 2u);

    moduleSlots({55});
    m_library.calls.clear();
    count = 4;
    ASSERT_EQ(m_device->getValidStores(stores.data(), &count, nullptr), cosret::OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(filesOf("alice"), 1u);
    EXPECT_EQ(m_library.calls, (std::vector<std::string>{"list", "list"}));
    // Every file found on the first read: one read.
    m_library.calls.clear();
    count = 4;
    ASSERT_EQ(m_device->getValidStores(stores.data(), &count, nullptr), cosret::OK);
    EXPECT_EQ(m_library.calls, std::vector<std::string>{"list"});
}

// A slot that a record file of this module names is never chosen, whatever the module's
// list lacks; the files of another module name none of its slots. While a file cannot be
// read, the list is read once more: two alike reads say which slots are free, two that
// differ leave none.
TEST_F(DeviceRecordsTest, AFreeSlotIsNoneThatARecordFileNames) {
    m_state->m_bioDevs.features[0].sn_binding = 1;
    storeSlot("alice", "a", 50);
    storeSlot("bob", "b", 52);
    storeSlotOfAnotherModule("carol", "c", 53);
    _COSAPI_FPRecord listed{};
    COSAPI_InitFPRecord_Index(&listed, 51);
    size_t slot = 0;
    ASSERT_EQ(m_device->findFreeSlot(50, &listed, 1, &slot), cosret::OK);
    EXPECT_EQ(slot, 53u);
    svctest::writeText(m_dir.file("records/bob/7"), "not a record");
    moduleSlots({51});
    m_library.calls.clear();
    ASSERT_EQ(m_device->findFreeSlot(50, &listed, 1, &slot), cosret::OK);
    EXPECT_EQ(slot, 53u);
    EXPECT_EQ(m_library.calls, std::vector<std::string>{"list"});
    m_library.strayLists = {{{51, {}}, {53, {}}}};
    EXPECT_EQ(m_device->findFreeSlot(50, &listed, 1, &slot), cosret::RECEIVE_DATA_INVALID);
}

// A delete whose answer did not come, or did not fit, is settled by the module's list: two
// alike reads without the record make it a success; two that hold it leave the delete's
// failure. A pair of reads in which one found nothing, or took an answer that did not fit,
// or that disagree, is read again; a link that fails otherwise settles nothing. A module's
// own refusal needs no list.
struct SettleCase {
    const char* name;
    uint64_t deleted;  // the slot deleted (the module holds 55)
    std::deque<COSAPI_RET> results;
    std::deque<std::vector<svctest::FakeDeviceLibrary::ModuleRecord>> strayLists;
    bool settled;
    size_t reads;
};

void PrintTo(const SettleCase& c, std::ostream* out) {
    *out << c.name;
}

class DeleteSettling : public DeviceRecordsTest,
                       public ::testing::WithParamInterface<SettleCase> {};

TEST_P(DeleteSettling, TwoAlikeReadsSettleIt) {
    const SettleCase& c = GetParam();
    moduleSlots({55});
    _COSAPI_FPRecord deleted{};
    COSAPI_InitFPRecord_Index(&deleted, c.deleted);
    for (COSAPI_RET lost :
         {cosret::DEV_TIMEOUT, cosret::RECEIVE_DATA_INVALID, cosret::COMMUNICATE_FAIL}) {
        m_library.listResults = c.results;
        m_library.strayLists = c.strayLists;
        m_library.calls.clear();
        size_t held = 1;
        EXPECT_EQ(m_device->settleDelete(&deleted, &held, lost), c.settled ? cosret::OK : lost);
        EXPECT_EQ(held, c.settled ? 0u : 1u);
        EXPECT_EQ(m_library.calls, std::vector<std::string>(c.reads, "list"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, DeleteSettling,
    ::testing::Values(
        SettleCase{"gone", 56, {}, {}, true, 2}, SettleCase{"held", 55, {}, {}, false, 2},
        SettleCase{"held_after_a_stray_read", 55, {}, {{}}, false, 4},
        SettleCase{"gone_after_a_stray_read", 56, {}, {{{56, {}}}}, true, 4},
        SettleCase{"gone_after_reads_that_found_nothing",
                   56,
                   {cosret::DEV_TIMEOUT, cosret::OK, cosret::DEV_TIMEOUT},
                   {},
                   true,
                   5},
        SettleCase{"gone_after_an_answer_that_did_not_fit",
                   56,
                   {cosret::RECEIVE_DATA_INVALID},
                   {},
                   true,
                   3},
        SettleCase{"a_lost_link_settles_nothing", 56, {cosret::COMMUNICATE_FAIL}, {}, false, 1}),
    [](const ::testing::TestParamInfo<SettleCase>& info) { return std::string(info.param.name); });

// A list that settles a delete of several records in part tells which went: those it holds
// come first, whatever their order.
TEST_F(DeviceRecordsTest, ASettlingListTellsWhichRecordsStay) {
    moduleSlots({55, 57});
    _COSAPI_FPRecord records[3] = {};
    const uint64_t slots[3] = {56, 57, 55};
    for (size_t i = 0; i < 3; ++i) {
        COSAPI_InitFPRecord_Index(&records[i], slots[i]);
    }
    size_t held = 3;
    EXPECT_EQ(m_device->settleDelete(records, &held, cosret::DEV_TIMEOUT), cosret::DEV_TIMEOUT);
    ASSERT_EQ(held, 2u);
    EXPECT_EQ(records[0].index, 57u);
    EXPECT_EQ(records[1].index, 55u);
    EXPECT_EQ(records[2].index, 56u);
}

TEST_F(DeviceRecordsTest, ADeleteThatAnsweredNeedsNoList) {
    _COSAPI_FPRecord gone{};
    COSAPI_InitFPRecord_Index(&gone, 56);
    size_t held = 1;
    EXPECT_EQ(m_device->settleDelete(&gone, &held, cosret::DEV_FP_COMMON_ERROR),
              cosret::DEV_FP_COMMON_ERROR);
    EXPECT_EQ(held, 1u);
    EXPECT_EQ(m_device->settleDelete(&gone, &held, cosret::OK), cosret::OK);
    EXPECT_EQ(held, 0u);
    EXPECT_EQ(m_library.calls, std::vector<std::string>());
}

// A line that stays out of step, each read waiting out its limit: the reads end once the
// library counts the delete's answer lost, and the delete's failure stays the answer.
TEST_F(DeviceRecordsTest, ASettlingThatNeverReadsInStepEndsAtItsBound) {
    moduleSlots({55});
    const std::chrono::milliseconds read(500);
    m_library.listTakes = read;
    // Far more reads than the bound allows: a settling past it ends here all the same.
    m_library.listResults.assign(40, cosret::DEV_TIMEOUT);
    m_library.listResults.push_back(cosret::COMMUNICATE_FAIL);
    _COSAPI_FPRecord gone{};
    COSAPI_InitFPRecord_Index(&gone, 56);
    size_t held = 1;
    EXPECT_EQ(m_device->settleDelete(&gone, &held, cosret::DEV_TIMEOUT), cosret::DEV_TIMEOUT);
    EXPECT_EQ(held, 1u);
    // Those begun before the bound, and the one begun after it; fewer on a slow machine.
    EXPECT_LE(m_library.calls.size(), protocol::ReplyStep::kOwedLostAfter / read.count() + 1);
}

// The reads go on while the line may be out of step, until the library counts the delete's
// answer lost; the pair begun after that is the last.
TEST(DeleteSettlingBound, ReadsAgainUntilTheDeletesAnswerCountsLost) {
    using Clock = FingerServiceDevice::Clock;
    const Clock::time_point gaveUp = Clock::now();
    const Clock::duration lost = std::chrono::milliseconds(protocol::ReplyStep::kOwedLostAfter);
    const Clock::duration tick = std::chrono::milliseconds(1);
    struct Case {
        COSAPI_RET status;
        Clock::duration started;
        bool again;
    };
    const Case cases[] = {
        {cosret::DEV_TIMEOUT, Clock::duration::zero(), true},
        {cosret::DEV_TIMEOUT, lost - tick, true},
        {cosret::RECEIVE_DATA_INVALID, lost - tick, true},
        {cosret::DEV_TIMEOUT, lost, false},
        {cosret::RECEIVE_DATA_INVALID, lost + tick, false},
        {cosret::COMMUNICATE_FAIL, Clock::duration::zero(), false},
        {cosret::CONNECT_FAIL, Clock::duration::zero(), false},
        {cosret::HOST_MEMORY, Clock::duration::zero(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FingerServiceDevice::settleReadAgain(c.status, gaveUp, gaveUp + c.started),
                  c.again)
            << std::hex << c.status << " at " << std::dec
            << std::chrono::duration_cast<std::chrono::milliseconds>(c.started).count() << " ms";
    }
}

// The slot table's read and the deletes have limits of their own, wide of what a working
// module takes (a delete may take 2.5 s); the other commands keep the connection's.
TEST_F(DeviceRecordsTest, ListsAndDeletesTakeTheirOwnLimits) {
    storeSlot("alice", "left", 55);
    moduleSlots({55, 60});
    size_t count = 1;
    std::vector<_tr_store_data> stores(1);
    ASSERT_EQ(m_device->getValidStores(stores.data(), &count, nullptr), cosret::OK);
    EXPECT_EQ(m_device->syncInvalidDeviceRecords(), cosret::OK);
    EXPECT_EQ(m_library.limits,
              (std::map<std::string, uint64_t>{{"list", 2000}, {"delete", 5000}}));
}

// With no file of that name, or none at all, there is nothing to hold against the module:
// it is not asked, so a module that cannot be reached does not stand in the way.
TEST_F(DeviceRecordsTest, ValidStoresOfANameNoFileCarriesAskTheModuleNothing) {
    storeSlot("alice", "left", 55);
    moduleSlots({55});
    m_library.calls.clear();
    size_t count = 1;
    std::vector<_tr_store_data> stores(1);
    EXPECT_EQ(m_device->getValidStores(stores.data(), &count, "right"), cosret::OK);
    EXPECT_EQ(count, 0u);
    m_state->m_id = "bob";
    count = 1;
    EXPECT_EQ(m_device->getValidStores(stores.data(), &count, nullptr), cosret::FILE_NOT_FOUND);
    EXPECT_EQ(m_library.calls, std::vector<std::string>());
    m_state->m_id = "alice";
    count = 1;
    bool complete = false;
    ASSERT_EQ(m_device->getValidStores(stores.data(), &count, "left", &complete), cosret::OK);
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(complete);
    EXPECT_EQ(m_library.calls, std::vector<std::string>{"list"});
}

// While a worker uses the module, a list goes by the files of the module last connected:
// the module is asked nothing and no file goes.
TEST_F(DeviceRecordsTest, BoundStoresAskTheModuleNothing) {
    m_state->m_bioDevs.features[0].sn_binding = 1;
    storeSlot("alice", "left", 55);
    storeSlot("alice", "no module record", 57);
    storeSlotOfAnotherModule("alice", "other module", 58);
    moduleSlots({55});
    m_library.calls.clear();
    size_t count = 3;
    std::vector<_tr_store_data> stores(3);
    ASSERT_EQ(m_device->getBoundStores(stores.data(), &count), cosret::OK);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(stores[0].finger_name, "left");
    EXPECT_STREQ(stores[1].finger_name, "no module record");
    EXPECT_EQ(m_library.calls, std::vector<std::string>());
    EXPECT_EQ(filesOf("alice"), 3u);
    count = 1;
    EXPECT_EQ(m_device->getBoundStores(stores.data(), &count), cosret::BUFFER_TOO_SMALL);
    m_state->m_id = "bob";
    count = 3;
    EXPECT_EQ(m_device->getBoundStores(stores.data(), &count), cosret::FILE_NOT_FOUND);
}

TEST_F(DeviceRecordsTest, RecordHelpers) {
    _COSAPI_FPRecord list[3]{};
    for (int i = 0; i < 3; ++i) {
        COSAPI_InitFPRecord_Index(&list[i], static_cast<unsigned long>(i + 1));
    }
    size_t free = 0;
    ASSERT_EQ(m_device->findFreeSlot(1, list, 3, &free), cosret::OK);
    EXPECT_EQ(free, 4u);
    ASSERT_EQ(m_device->findFreeSlot(0, list, 3, &free), cosret::OK);
    EXPECT_EQ(free, 0u);
    EXPECT_EQ(FingerServiceDevice::isFPRecordsIdentical(&list[0], &list[1]),
              cosret::IN_DATA_INVALID);
    EXPECT_EQ(FingerServiceDevice::isFPRecordsIdentical(&list[0], &list[0]), cosret::OK);
    EXPECT_EQ(*FingerServiceDevice::formatFPString(&list[2]), "3");

    _COSAPI_FPRecord data{};
    COSAPI_InitFPRecord_Buffer(&data, 0);
    EXPECT_EQ(*FingerServiceDevice::formatFPString(&data), "");
    EXPECT_EQ(FingerServiceDevice::isFPRecordsIdentical(&list[0], &data), cosret::ARGUMENTBAD);
    COSAPI_InitFPRecord_Data(&data, "\xAB\x01", 2);
    EXPECT_EQ(*FingerServiceDevice::formatFPString(&data), "ab01");
    COSAPI_FreeFPRecord(&data);
    _COSAPI_FPRecord empty{};
    EXPECT_FALSE(FingerServiceDevice::formatFPString(&empty).has_value());

    size_t count = 0;
    EXPECT_EQ(FingerServiceDevice::findDiff(list, 3, &list[1], 1, nullptr, &count), cosret::OK);
    EXPECT_EQ(count, 2u);
}

}  // namespace

namespace {

TEST_F(DeviceRecordsTest, FileLengthPastItsFieldNeverMatches) {
    m_state->m_finger = "f";
    std::vector<unsigned char> bytes(30721, 0);
    _COSAPI_FPRecord data{};
    COSAPI_InitFPRecord_Data(&data, bytes.data(), bytes.size());
    _tr_store_data store{};
    store.record_type = 2;
    store.data_length = 30721;  // as a damaged file may say
    EXPECT_EQ(m_device->isSameRecord(&store, &data), cosret::IN_DATA_INVALID);
    COSAPI_FreeFPRecord(&data);
}

}  // namespace
