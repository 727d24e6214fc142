#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "service/FingerServiceBase.h"
#include "tests/unit/service/ServiceDeviceFixture.h"
#include "tests/unit/service/worker_test_support.h"

namespace {

using namespace workertest;

// The service core on the real device side and record files, with the library
// played by the scripted module.
class JoinedService : public FingerServiceBase {
  public:
    JoinedService(DeviceLibrary& library, ConfigManager& config, FingerRecordFiles& files,
                  const FingerFirmware& firmware)
        : FingerServiceBase(library, config, files, firmware) {}
    ~JoinedService() override { finishWorker(); }

    std::vector<Signal> reports() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_reports;
    }
    void clearReports() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_reports.clear();
    }

    // The worker's reconnection: it closes the module, then waits between its attempts
    // while `m_attemptsGoOn` holds, where a stop abandons it.
    COSAPI_RET connect(bool) override {
        ++m_workerConnects;
        deviceSide().disconnect();
        while (m_attemptsGoOn) {
            if (!workerGoesOn()) {
                serviceState().m_connectionAbandoned = true;
                return cosret::DEV_OP_CANCEL;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        open();
        return cosret::OK;
    }

    std::atomic<bool> m_attemptsGoOn{false};
    std::atomic<unsigned> m_workerConnects{0};
    unsigned m_openings = 0;  // the connections that the methods made

  protected:
    void connectWorker(FingerThread* worker) override {
        QObject::connect(
            worker, &FingerThread::EnrollStatus, worker,
            [this](const QString&, int code, const QString& msg) {
                std::lock_guard<std::mutex> hold(m_mutex);
                m_reports.push_back({"enroll", code, msg.toStdString()});
            },
            Qt::DirectConnection);
    }

  private:
    // A method's connection opens the module at once.
    COSAPI_RET openConnection(bool) override {
        ++m_openings;
        open();
        return cosret::OK;
    }
    void open() {
        serviceState().m_context = &library();
        serviceState().m_bioDevs.connected = true;
    }

    std::mutex m_mutex;
    std::vector<Signal> m_reports;
};

// A scripted module that lists its slots from a queue of answers first, as reads out of step
// give them. Without a connection the library refuses the lists and the deletes.
class StrayListModule : public ScriptedModule {
  public:
    COSAPI_RET getFPList(void* handle, const _cosDeviceContext* ctx, _COSAPI_FPRecord* records,
                         unsigned long* count) override {
        if (handle == nullptr) {
            return cosret::ARGUMENTBAD;
        }
        if (m_strayLists.empty()) {
            return ScriptedModule::getFPList(handle, ctx, records, count);
        }
        const std::vector<uint64_t> kept = m_slots;
        m_slots = m_strayLists.front();
        m_strayLists.pop_front();
        const COSAPI_RET ret = ScriptedModule::getFPList(handle, ctx, records, count);
        m_slots = kept;
        return ret;
    }
    COSAPI_RET deleteFP(void* handle, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* records,
                        unsigned long count) override {
        if (handle == nullptr) {
            return cosret::ARGUMENTBAD;
        }
        for (unsigned long i = 0; i < count; ++i) {
            m_deleted.push_back(records[i].index);
            m_slots.erase(std::remove(m_slots.begin(), m_slots.end(), records[i].index),
                          m_slots.end());
        }
        return ScriptedModule::deleteFP(handle, ctx, records, count);
    }
    std::deque<std::vector<uint64_t>> m_strayLists;
    std::vector<uint64_t> m_deleted;  // the slots deleted, in order
};

class ServiceBase : public ::testing::Test {
  public:
    ServiceBase() {
        svctest::writeText(dir.file("config.json"),
                           svctest::configText(svctest::usbEntry(svctest::kDataTR560)));
        FingerServiceState& state = service.serviceState();
        state.m_context = &module;
        state.m_bioDevs.connected = true;
        state.m_claimed = true;
        state.m_bioDevs.features[0].support_fp_list = 1;
        state.m_bioDevs.features[0].max_total_record_count = 10;
        state.m_bioDevs.devInfos[0].dwMaxEnrollCount = 2;
    }

    // A record file of the module for a slot, under a user and a finger name.
    void storeSlot(const std::string& user, uint64_t slot, const char* finger = "stored") {
        _COSAPI_FPRecord record{};
        COSAPI_InitFPRecord_Index(&record, slot);
        service.serviceState().m_finger = finger;
        _tr_store_data store;
        ASSERT_EQ(service.deviceSide().fpRecord2StoreData(&record, &store), cosret::OK);
        ASSERT_EQ(files.storeFinger(user, &store), cosret::OK);
    }

    // The finger names of a user's record files, in order.
    std::vector<std::string> fileNames(const std::string& user) {
        std::vector<_tr_store_data> stored(4);
        size_t count = stored.size();
        if (files.readFingers(user, stored.data(), &count) != cosret::OK) {
            count = 0;
        }
        std::vector<std::string> names;
        for (size_t i = 0; i < count; ++i) {
            names.emplace_back(stored[i].finger_name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // One enrolment of alice's thumb to its end: its signals.
    std::vector<Signal> enrolToEnd() {
        module.enrollTouches({cosret::DEV_FP_GOOD_FINGER, cosret::OK});
        service.Enroll("alice", "thumb");
        EXPECT_TRUE(service.worker()->wait(10000));
        return service.reports();
    }

    const std::vector<Signal> m_completed = {enroll(2, progress(66)), enroll(2, progress(100)),
                                             enroll(0)};
    svctest::TempDir dir;
    ConfigManager config{dir.file("config.json")};
    FingerRecordFiles files{dir.file("records")};
    const unsigned char image[4] = {1, 2, 3, 4};
    FingerFirmware firmware{{0xB9}, "V3.1.69_01|", image, sizeof(image)};
    StrayListModule module;
    JoinedService service{module, config, files, firmware};
};

TEST_F(ServiceBase, EnrolmentIsStoredInTheUsersRecordFile) {
    module.m_slots = {0};
    EXPECT_EQ(enrolToEnd(), m_completed);
    _tr_store_data stored[2] = {};
    size_t count = 2;
    ASSERT_EQ(files.readFingers("alice", stored, &count), cosret::OK);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(stored[0].finger_name, "thumb");
    EXPECT_EQ(module.m_enrolledSlot, 1u);
    EXPECT_EQ(module.m_touchCount, 2u);
}

// A slot table read out of step may lack a slot that a finger holds: the slot that another
// user's record file names is not enrolled into.
TEST_F(ServiceBase, AnEnrolmentNeverStartsOnASlotThatARecordFileNames) {
    module.m_slots = {0};
    storeSlot("bob", 1);
    EXPECT_EQ(enrolToEnd(), m_completed);
    EXPECT_EQ(module.m_enrolledSlot, 2u);
    EXPECT_EQ(module.count("list"), 1u);
}

// A file that is not a record names no slot that can be read: the enrolment goes on with the
// slots that two alike reads of the module's list leave free, and fails, enrolling nothing,
// when they differ. The file stays, and a readable record's slot is still never taken.
TEST_F(ServiceBase, AFileThatIsNotARecordLeavesTheSlotToTwoAlikeListReads) {
    module.m_slots = {0, 2};
    storeSlot("bob", 1);
    ASSERT_EQ(mkdir(dir.file("records/carol").c_str(), 0700), 0);
    svctest::writeText(dir.file("records/carol/3"), "not a record");
    EXPECT_EQ(enrolToEnd(), m_completed);
    EXPECT_EQ(module.m_enrolledSlot, 3u);
    EXPECT_EQ(module.count("list"), 2u);
    EXPECT_EQ(svctest::readWhole(dir.file("records/carol/3")), "not a record");

    service.clearReports();
    module.m_strayLists = {{0, 2, 3}, {0, 2}};
    module.enrollTouches({cosret::DEV_FP_GOOD_FINGER, cosret::OK});
    service.Enroll("alice", "index");
    ASSERT_TRUE(service.worker()->wait(10000));
    EXPECT_EQ(service.reports(), std::vector<Signal>{enroll(1, subcode(1))});
    EXPECT_EQ(module.count("enroll"), 1u);
}

// A stop that abandons a verification's reconnection leaves the module closed: the next call
// that needs the module connects it again rather than fail on a closed one, whichever it is.
struct NextCall {
    const char* name;
    std::function<void(ServiceBase&)> run;
};

void PrintTo(const NextCall& call, std::ostream* out) {
    *out << call.name;
}

class AfterAnAbandonedReconnection : public ServiceBase,
                                     public ::testing::WithParamInterface<NextCall> {};

TEST_P(AfterAnAbandonedReconnection, TheNextCallConnectsAgain) {
    service.serviceState().m_id = "alice";
    storeSlot("alice", 1);
    module.m_slots = {1};
    service.m_attemptsGoOn = true;
    module.verifyTouches({cosret::COMMUNICATE_FAIL});
    service.Verify("stored");
    ASSERT_TRUE(eventually([&] { return service.m_workerConnects > 0; }));
    ASSERT_TRUE(returns([&] { service.StopVerify(); }));
    service.m_attemptsGoOn = false;
    ASSERT_TRUE(service.worker()->wait(10000));
    ASSERT_FALSE(service.connected());
    GetParam().run(*this);
    EXPECT_EQ(service.m_workerConnects, 1u);
    EXPECT_EQ(service.m_openings, 1u);
}

// Each call answers success, having listed the fingers on the module connected again.
void expectDone(const std::function<COSAPI_RET(COSAPI_RET*)>& call) {
    COSAPI_RET listed = cosret::UNKOWN;
    EXPECT_EQ(call(&listed), cosret::OK);
    EXPECT_EQ(listed, cosret::OK);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, AfterAnAbandonedReconnection,
    ::testing::Values(NextCall{"enrolment",
                               [](ServiceBase& test) {
                                   const std::vector<Signal> completed = {enroll(2, progress(66)),
                                                                          enroll(2, progress(100)),
                                                                          enroll(0)};
                                   EXPECT_EQ(test.enrolToEnd(), completed);
                               }},
                      NextCall{"delete",
                               [](ServiceBase& test) {
                                   expectDone([&](COSAPI_RET* listed) {
                                       return test.service.deleteFinger("alice", "stored", listed);
                                   });
                                   EXPECT_EQ(test.module.count("delete"), 1u);
                                   EXPECT_EQ(test.fileNames("alice"), std::vector<std::string>{});
                               }},
                      NextCall{"rename",
                               [](ServiceBase& test) {
                                   expectDone([&](COSAPI_RET* listed) {
                                       return test.service.renameFinger("alice", "stored",
                                                                        "renamed", listed);
                                   });
                                   EXPECT_EQ(test.fileNames("alice"),
                                             std::vector<std::string>{"renamed"});
                               }},
                      NextCall{"delete_all",
                               [](ServiceBase& test) {
                                   expectDone([&](COSAPI_RET* listed) {
                                       return test.service.deleteAllFingers("alice", listed);
                                   });
                                   EXPECT_EQ(test.module.count("delete"), 1u);
                                   EXPECT_FALSE(svctest::exists(test.dir.file("records/alice")));
                               }}),
    [](const ::testing::TestParamInfo<NextCall>& info) { return std::string(info.param.name); });

// Two record files that name one slot (a copy of a record under another user, or under
// another name of the same user) are two fingers: a delete of one removes its file and keeps
// the slot for the other, which the module still matches. A slot that no other file names
// goes. Another user's files are never removed.
struct StoredFile {
    const char* user;
    const char* finger;
    uint64_t slot;
};

struct SharedSlotCase {
    const char* name;
    const char* user;    // whose fingers are deleted
    const char* finger;  // null: every finger of the user
    std::vector<uint64_t> deleted;
    std::vector<std::string> alice;  // the names of the files left to each user
    std::vector<std::string> bob;
};

void PrintTo(const SharedSlotCase& c, std::ostream* out) {
    *out << c.name;
}

class SharedSlot : public ServiceBase, public ::testing::WithParamInterface<SharedSlotCase> {};

TEST_P(SharedSlot, StaysWhileAnotherRecordFileNamesIt) {
    const SharedSlotCase& c = GetParam();
    const StoredFile stored[] = {
        {"alice", "a", 1}, {"alice", "a2", 1}, {"alice", "c", 2}, {"bob", "b", 1}, {"bob", "d", 3}};
    for (const StoredFile& file : stored) {
        storeSlot(file.user, file.slot, file.finger);
    }
    module.m_slots = {1, 2, 3};
    COSAPI_RET listed = cosret::UNKOWN;
    const COSAPI_RET ret = c.finger != nullptr ? service.deleteFinger(c.user, c.finger, &listed)
                                               : service.deleteAllFingers(c.user, &listed);
    EXPECT_EQ(ret, cosret::OK);
    EXPECT_EQ(listed, cosret::OK);
    EXPECT_EQ(module.m_deleted, c.deleted);
    EXPECT_EQ(fileNames("alice"), c.alice);
    EXPECT_EQ(fileNames("bob"), c.bob);
}

INSTANTIATE_TEST_SUITE_P(
    Deletes, SharedSlot,
    ::testing::Values(
        SharedSlotCase{"a_copy_under_another_user", "bob", "b", {}, {"a", "a2", "c"}, {"d"}},
        SharedSlotCase{"a_copy_under_another_name", "alice", "a2", {}, {"a", "c"}, {"b", "d"}},
        SharedSlotCase{"a_slot_of_one_file", "alice", "c", {2}, {"a", "a2"}, {"b", "d"}},
        SharedSlotCase{"every_finger_of_a_user", "bob", nullptr, {3}, {"a", "a2", "c"}, {}},
        SharedSlotCase{"every_finger_of_the_other_user", "alice", nullptr, {2}, {}, {"b", "d"}}),
    [](const ::testing::TestParamInfo<SharedSlotCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
