#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "COSAPI/protocol/ReplyStep.h"
#include "service/FingerServiceBase.h"
#include "tests/support/ReadFault.h"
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
    // A delete goes through the records in order and stops where its answer says.
    COSAPI_RET deleteFP(void* handle, const _cosDeviceContext* ctx, const _COSAPI_FPRecord* records,
                        unsigned long count) override {
        if (handle == nullptr) {
            return cosret::ARGUMENTBAD;
        }
        DeleteAnswer answer{count, cosret::OK};
        if (!m_deleteAnswers.empty()) {
            answer = m_deleteAnswers.front();
            m_deleteAnswers.pop_front();
        }
        std::this_thread::sleep_for(answer.wait);
        for (unsigned long i = 0; i < std::min<unsigned long>(count, answer.deletes); ++i) {
            m_deleted.push_back(records[i].index);
            m_slots.erase(std::remove(m_slots.begin(), m_slots.end(), records[i].index),
                          m_slots.end());
        }
        const COSAPI_RET ret = ScriptedModule::deleteFP(handle, ctx, records, count);
        return answer.status == cosret::OK ? ret : answer.status;
    }
    struct DeleteAnswer {
        unsigned long deletes;  // how many of the records go before it answers
        COSAPI_RET status;
        std::chrono::milliseconds wait{0};  // before it answers
    };
    std::deque<DeleteAnswer> m_deleteAnswers;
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
    std::vector<std::string> carol;
};

void PrintTo(const SharedSlotCase& c, std::ostream* out) {
    *out << c.name;
}

class SharedSlot : public ServiceBase, public ::testing::WithParamInterface<SharedSlotCase> {};

TEST_P(SharedSlot, StaysWhileAnotherRecordFileNamesIt) {
    const SharedSlotCase& c = GetParam();
    // Slot 1 is named by alice and bob, slot 4 by two names of carol's.
    const StoredFile stored[] = {{"alice", "a", 1}, {"alice", "c", 2}, {"bob", "b", 1},
                                 {"bob", "d", 3},   {"carol", "e", 4}, {"carol", "e2", 4}};
    for (const StoredFile& file : stored) {
        storeSlot(file.user, file.slot, file.finger);
    }
    module.m_slots = {1, 2, 3, 4};
    COSAPI_RET listed = cosret::UNKOWN;
    const COSAPI_RET ret = c.finger != nullptr ? service.deleteFinger(c.user, c.finger, &listed)
                                               : service.deleteAllFingers(c.user, &listed);
    EXPECT_EQ(ret, cosret::OK);
    EXPECT_EQ(listed, cosret::OK);
    EXPECT_EQ(module.m_deleted, c.deleted);
    EXPECT_EQ(fileNames("alice"), c.alice);
    EXPECT_EQ(fileNames("bob"), c.bob);
    EXPECT_EQ(fileNames("carol"), c.carol);
}

INSTANTIATE_TEST_SUITE_P(
    Deletes, SharedSlot,
    ::testing::Values(
        SharedSlotCase{"a_copy_under_another_user", "bob", "b", {}, {"a", "c"}, {"d"}, {"e", "e2"}},
        SharedSlotCase{
            "a_copy_under_another_name", "carol", "e2", {}, {"a", "c"}, {"b", "d"}, {"e"}},
        SharedSlotCase{"a_slot_of_one_file", "alice", "c", {2}, {"a"}, {"b", "d"}, {"e", "e2"}},
        SharedSlotCase{"every_finger_of_a_user", "bob", nullptr, {3}, {"a", "c"}, {}, {"e", "e2"}},
        SharedSlotCase{
            "every_finger_of_the_other_user", "alice", nullptr, {2}, {}, {"b", "d"}, {"e", "e2"}}),
    [](const ::testing::TestParamInfo<SharedSlotCase>& info) {
        return std::string(info.param.name);
    });

// While a record file or a user's directory cannot be read, it may name the slot of the
// finger deleted, as another user's copy: the slot stays on the module, and the caller's
// files go. Once all reads, a start's synchronisation removes a slot that no record names.
// A file that was read and is no record holds no slot back.
struct UnreadCase {
    const char* name;
    // Laid on the directory of the user who holds the copy.
    std::function<void(ServiceBase&, const std::string& user)> fault;
};

void PrintTo(const UnreadCase& c, std::ostream* out) {
    *out << c.name;
}

class WhileARecordCannotBeRead : public ServiceBase,
                                 public ::testing::WithParamInterface<UnreadCase> {
  protected:
    void TearDown() override { testsupport::liftReadFaults(); }
};

TEST_P(WhileARecordCannotBeRead, EverySlotStays) {
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "every finger" : "one finger");
        const std::string user = all ? "carol" : "alice";
        const std::string copyOwner = all ? "dave" : "bob";
        storeSlot(user, 1, "a");
        storeSlot(user, 2, "c");
        storeSlot(copyOwner, 2, "b");
        module.m_slots = {1, 2};
        module.m_deleted.clear();
        GetParam().fault(*this, copyOwner);
        COSAPI_RET listed = cosret::UNKOWN;
        EXPECT_EQ(all ? service.deleteAllFingers(QString::fromStdString(user), &listed)
                      : service.deleteFinger(QString::fromStdString(user), "c", &listed),
                  cosret::OK);
        EXPECT_EQ(listed, cosret::OK);
        EXPECT_EQ(module.m_deleted, std::vector<uint64_t>{});
        EXPECT_EQ(fileNames(user),
                  all ? std::vector<std::string>{} : std::vector<std::string>{"a"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Deletes, WhileARecordCannotBeRead,
    ::testing::Values(
        UnreadCase{"a_file_that_cannot_be_read",
                   [](ServiceBase& test, const std::string& user) {
                       // A record that opens, but whose every read fails: a disk's failure.
                       testsupport::failReads(test.dir.file("records/" + user + "/0").c_str());
                   }},
        UnreadCase{"a_user_directory_that_cannot_be_listed",
                   [](ServiceBase& test, const std::string& user) {
                       const std::string path = test.dir.file("records/" + user);
                       ASSERT_EQ(rename(path.c_str(), test.dir.file(user + "-aside").c_str()), 0);
                       ASSERT_EQ(symlink(test.dir.file("not-mounted").c_str(), path.c_str()), 0);
                   }},
        UnreadCase{"a_file_behind_a_link_that_leads_nowhere",
                   [](ServiceBase& test, const std::string& user) {
                       const std::string path = test.dir.file("records/" + user + "/0");
                       ASSERT_EQ(unlink(path.c_str()), 0);
                       ASSERT_EQ(symlink(test.dir.file("not-mounted/0").c_str(), path.c_str()), 0);
                   }},
        UnreadCase{"a_file_behind_a_link_through_a_plain_file",
                   [](ServiceBase& test, const std::string& user) {
                       const std::string path = test.dir.file("records/" + user + "/0");
                       ASSERT_EQ(unlink(path.c_str()), 0);
                       svctest::writeText(test.dir.file("plain"), "x");
                       ASSERT_EQ(symlink(test.dir.file("plain/0").c_str(), path.c_str()), 0);
                   }}),
    [](const ::testing::TestParamInfo<UnreadCase>& info) { return std::string(info.param.name); });

// Another user's copy of a record, cut short or running on past a record's end, was read and
// is no record, though its bytes hold the record's slot: the slot of the finger deleted goes,
// and the file stays as it is.
TEST_F(ServiceBase, AFileThatIsNoRecordHoldsNoSlotBack) {
    storeSlot("alice", 1, "a");
    for (bool cutShort : {true, false}) {
        SCOPED_TRACE(cutShort ? "cut short" : "running on");
        storeSlot("alice", 2, "c");
        storeSlot("bob", 2, "c");
        const std::string copy = dir.file("records/bob/0");
        const std::string record = svctest::readWhole(copy);
        const std::string damaged =
            cutShort ? record.substr(0, record.size() - 1) : record + std::string(1, '\0');
        svctest::writeText(copy, damaged);
        module.m_slots = {1, 2};
        module.m_deleted.clear();
        COSAPI_RET listed = cosret::UNKOWN;
        EXPECT_EQ(service.deleteFinger("alice", "c", &listed), cosret::OK);
        EXPECT_EQ(listed, cosret::OK);
        EXPECT_EQ(module.m_deleted, std::vector<uint64_t>{2});
        EXPECT_EQ(fileNames("alice"), std::vector<std::string>{"a"});
        EXPECT_EQ(svctest::readWhole(copy), damaged);
        ASSERT_EQ(unlink(copy.c_str()), 0);
    }
}

// A user directory that is a link to another's is one set of files: a delete through either
// name takes the slots of the files it removes, and leaves none that no record names.
TEST_F(ServiceBase, ALinkedUserDirectoryIsOneSetOfFiles) {
    ASSERT_EQ(mkdir(dir.file("records").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("records/alice").c_str(), 0700), 0);
    ASSERT_EQ(symlink("alice", dir.file("records/bob").c_str()), 0);
    storeSlot("alice", 1, "a");
    storeSlot("alice", 2, "c");
    storeSlot("alice", 3, "d");
    module.m_slots = {1, 2, 3};
    COSAPI_RET listed = cosret::UNKOWN;
    EXPECT_EQ(service.deleteFinger("bob", "a", &listed), cosret::OK);
    EXPECT_EQ(service.deleteFinger("alice", "c", &listed), cosret::OK);
    EXPECT_EQ(module.m_deleted, (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(service.deleteAllFingers("bob", &listed), cosret::OK);
    EXPECT_EQ(module.m_deleted, (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(fileNames("alice"), std::vector<std::string>{});
}

// A delete of every finger, one slot delete per record, whose slot deletes did not all answer:
// the module's list, read in step, tells which slots went. Those that stay are asked again
// while each round takes one; a round that takes none, a list that tells nothing, or the time
// of the call running out ends the call as a failure with the fingers that stay whole and the
// files of those that went removed.
struct DeleteRoundsCase {
    const char* name;
    // The answers of the slot deletes in turn; the rest answer at once.
    std::deque<StrayListModule::DeleteAnswer> answers;
    COSAPI_RET ret;
    std::vector<uint64_t> deleted;
    std::vector<std::string> left;  // alice's fingers left
    uint64_t bobsCopy = 0;          // the slot that a copy of bob's names too, if any
};

void PrintTo(const DeleteRoundsCase& c, std::ostream* out) {
    *out << c.name;
}

class DeleteRounds : public ServiceBase, public ::testing::WithParamInterface<DeleteRoundsCase> {};

TEST_P(DeleteRounds, EndWithEveryFingerGoneOrKeptWhole) {
    const DeleteRoundsCase& c = GetParam();
    storeSlot("alice", 1, "a");
    storeSlot("alice", 2, "b");
    storeSlot("alice", 3, "c");
    if (c.bobsCopy != 0) {
        storeSlot("bob", c.bobsCopy, "b");
    }
    module.m_slots = {1, 2, 3};
    module.m_deleteAnswers = c.answers;
    COSAPI_RET listed = cosret::UNKOWN;
    EXPECT_EQ(service.deleteAllFingers("alice", &listed), c.ret);
    EXPECT_EQ(listed, cosret::OK);
    EXPECT_EQ(module.m_deleted, c.deleted);
    EXPECT_EQ(fileNames("alice"), c.left);
    EXPECT_EQ(svctest::exists(dir.file("records/alice")), !c.left.empty());
}

using Answer = StrayListModule::DeleteAnswer;
// A slot delete whose answer is lost waits the delete's whole limit.
const std::chrono::milliseconds kLostAfter(exchangeLimit(ModuleExchange::Delete));
// Late within that limit, yet a wide margin past a third of the call's time for slot deletes.
const std::chrono::milliseconds kLateWithinLimit(4500);

INSTANTIATE_TEST_SUITE_P(
    Deletes, DeleteRounds,
    ::testing::Values(
        DeleteRoundsCase{
            "first_answer_lost", {{1, cosret::DEV_TIMEOUT}}, cosret::OK, {1, 2, 3}, {}},
        DeleteRoundsCase{"first_two_answers_lost",
                         {{1, cosret::DEV_TIMEOUT}, {1, cosret::RECEIVE_DATA_INVALID}},
                         cosret::OK,
                         {1, 2, 3},
                         {}},
        DeleteRoundsCase{"lost_after_the_last",
                         {{1, cosret::OK}, {1, cosret::OK}, {1, cosret::DEV_TIMEOUT}},
                         cosret::OK,
                         {1, 2, 3},
                         {}},
        DeleteRoundsCase{
            "none_went", {{0, cosret::DEV_TIMEOUT}}, cosret::DEV_TIMEOUT, {}, {"a", "b", "c"}},
        DeleteRoundsCase{"refused",
                         {{0, cosret::DEV_FP_COMMON_ERROR}},
                         cosret::DEV_FP_COMMON_ERROR,
                         {},
                         {"a", "b", "c"}},
        // What answered success went; the refused slot is not asked again.
        DeleteRoundsCase{"refused_after_one_went",
                         {{1, cosret::OK}, {0, cosret::DEV_FP_COMMON_ERROR}},
                         cosret::DEV_FP_COMMON_ERROR,
                         {1},
                         {"b", "c"}},
        DeleteRoundsCase{"a_shared_slot_kept_and_the_answer_lost",
                         {{1, cosret::OK}, {1, cosret::DEV_TIMEOUT}},
                         cosret::OK,
                         {1, 3},
                         {},
                         2},
        DeleteRoundsCase{"the_second_round_refused",
                         {{1, cosret::DEV_TIMEOUT}, {0, cosret::DEV_FP_COMMON_ERROR}},
                         cosret::DEV_FP_COMMON_ERROR,
                         {1},
                         {"b", "c"}},
        DeleteRoundsCase{"the_second_round_took_none",
                         {{1, cosret::OK}, {1, cosret::COMMUNICATE_FAIL}, {0, cosret::DEV_TIMEOUT}},
                         cosret::DEV_TIMEOUT,
                         {1, 2},
                         {"c"}},
        // The settling's bound counts from the first round's give-up, not from its start: a
        // first answer lost at the delete's limit leaves the rounds their time.
        DeleteRoundsCase{"a_first_answer_lost_at_its_limit_leaves_the_rounds_their_time",
                         {{1, cosret::DEV_TIMEOUT, kLostAfter}},
                         cosret::OK,
                         {1, 2, 3},
                         {}},
        // The caller waits on the call: no round starts once the settling's bound from the
        // first give-up has passed, here by the second round's slow answer.
        DeleteRoundsCase{"rounds_end_at_the_settlings_bound",
                         {{1, cosret::DEV_TIMEOUT},
                          {1, cosret::DEV_TIMEOUT,
                           std::chrono::milliseconds(protocol::ReplyStep::kOwedLostAfter)}},
                         cosret::DEV_TIMEOUT,
                         {1, 2},
                         {"c"}},
        // Every answer late within its limit: no slot delete starts once the call's time for
        // them has passed, so the call answers in time whatever the number of records.
        DeleteRoundsCase{"slot_deletes_end_at_the_calls_bound",
                         {{1, cosret::OK, kLateWithinLimit},
                          {1, cosret::OK, kLateWithinLimit},
                          {1, cosret::OK, kLateWithinLimit}},
                         cosret::DEV_TIMEOUT,
                         {1, 2},
                         {"c"}}),
    [](const ::testing::TestParamInfo<DeleteRoundsCase>& info) {
        return std::string(info.param.name);
    });

// A module closed (by a listing that failed, or a close) is connected again by the next
// delete or rename, as by a listing or a claim, rather than refused as closed.
TEST_F(ServiceBase, ADeleteOrARenameConnectsAClosedModuleFirst) {
    storeSlot("alice", 1);
    module.m_slots = {1};
    const std::function<COSAPI_RET(COSAPI_RET*)> calls[] = {
        [&](COSAPI_RET* listed) {
            return service.renameFinger("alice", "stored", "renamed", listed);
        },
        [&](COSAPI_RET* listed) { return service.deleteFinger("alice", "renamed", listed); },
        [&](COSAPI_RET* listed) {
            storeSlot("alice", 1);
            module.m_slots = {1};
            return service.deleteAllFingers("alice", listed);
        }};
    for (const auto& call : calls) {
        service.deviceSide().disconnect();
        expectDone(call);
    }
    EXPECT_EQ(service.m_openings, 3u);
    EXPECT_EQ(module.m_deleted, (std::vector<uint64_t>{1, 1}));
    EXPECT_FALSE(svctest::exists(dir.file("records/alice")));
}

// A change checks the module's link first, as a listing does, so that a module replugged
// since is connected again; one with nothing to act on among the user's files answers from
// them alone, without the module.
enum class Change { Delete, DeleteAll, Rename };

struct LinkCheckCase {
    const char* name;
    Change change;
    const char* user;  // alice has a finger, bob none
};

void PrintTo(const LinkCheckCase& c, std::ostream* out) {
    *out << c.name;
}

class LinkCheck : public ServiceBase, public ::testing::WithParamInterface<LinkCheckCase> {};

TEST_P(LinkCheck, ComesBeforeAChangeWithAFingerToActOn) {
    storeSlot("alice", 1);
    module.m_slots = {1};
    const QString user = GetParam().user;
    const bool checked = user == "alice";
    // A user without files has none to act on, which the bus answers as done.
    const COSAPI_RET done = checked ? cosret::OK : cosret::FILE_NOT_FOUND;
    COSAPI_RET listed = cosret::UNKOWN;
    switch (GetParam().change) {
        case Change::Delete:
            EXPECT_EQ(service.deleteFinger(user, "stored", &listed), done);
            break;
        case Change::DeleteAll:
            EXPECT_EQ(service.deleteAllFingers(user, &listed), done);
            break;
        case Change::Rename:
            EXPECT_EQ(service.renameFinger(user, "stored", "renamed", &listed), done);
            break;
    }
    EXPECT_EQ(listed, done);
    EXPECT_EQ(service.m_openings, checked ? 1u : 0u);
    EXPECT_EQ(module.count("list") != 0, checked);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LinkCheck,
    ::testing::Values(LinkCheckCase{"delete", Change::Delete, "alice"},
                      LinkCheckCase{"delete_all", Change::DeleteAll, "alice"},
                      LinkCheckCase{"rename", Change::Rename, "alice"},
                      LinkCheckCase{"delete_of_a_user_without_files", Change::Delete, "bob"},
                      LinkCheckCase{"delete_all_of_a_user_without_files", Change::DeleteAll, "bob"},
                      LinkCheckCase{"rename_of_a_user_without_files", Change::Rename, "bob"}),
    [](const ::testing::TestParamInfo<LinkCheckCase>& info) {
        return std::string(info.param.name);
    });

// A name that no file of the user carries needs no module either.
TEST_F(ServiceBase, AChangeOfANameThatNoFileCarriesNeedsNoModule) {
    storeSlot("alice", 1);
    module.m_slots = {1};
    COSAPI_RET listed = cosret::UNKOWN;
    EXPECT_EQ(service.deleteFinger("alice", "other", &listed), cosret::OK);
    EXPECT_EQ(service.renameFinger("alice", "other", "renamed", &listed), cosret::OK);
    EXPECT_EQ(service.m_openings, 0u);
    EXPECT_EQ(module.count("list"), 0u);
    EXPECT_EQ(fileNames("alice"), std::vector<std::string>{"stored"});
}

// A file of the user that cannot be read may carry the name deleted as well: the files read
// go, with their slots kept while a file is unread, and the call answers the failure.
TEST_F(ServiceBase, ADeleteOfAFingerWhileAFileOfTheUserCannotBeReadIsAFailure) {
    storeSlot("alice", 1, "a");
    storeSlot("alice", 2, "c");
    module.m_slots = {1, 2};
    ASSERT_EQ(symlink(dir.file("not-mounted/2").c_str(), dir.file("records/alice/2").c_str()), 0);
    COSAPI_RET listed = cosret::UNKOWN;
    EXPECT_EQ(service.deleteFinger("alice", "c", &listed), cosret::DEV_STORAGE_ERROR);
    EXPECT_EQ(listed, cosret::OK);
    EXPECT_EQ(fileNames("alice"), std::vector<std::string>{"a"});
    EXPECT_EQ(module.m_deleted, std::vector<uint64_t>{});
}

// A record file that cannot be read may name a slot that the module lacks: an enrolment there
// would hand its finger to that record once it reads again. No slot is taken meanwhile.
TEST_F(ServiceBase, AnEnrolmentTakesNoSlotWhileARecordCannotBeRead) {
    module.m_slots = {0};
    storeSlot("bob", 3);
    ASSERT_EQ(symlink(dir.file("not-mounted/1").c_str(), dir.file("records/bob/1").c_str()), 0);
    EXPECT_EQ(enrolToEnd(), (std::vector<Signal>{enroll(1, subcode(1))}));
    EXPECT_EQ(module.count("enroll"), 0u);
    EXPECT_EQ(fileNames("alice"), std::vector<std::string>{});
}

// A delete of every finger of a user whose directory is a link leaves the link and what
// else is at its end: the service made neither.
TEST_F(ServiceBase, ADeleteOfEveryFingerBehindALinkedDirectoryRemovesOnlyItsRecords) {
    storeSlot("alice", 1, "a");
    module.m_slots = {1};
    svctest::writeText(dir.file("records/notes"), "x");
    svctest::writeText(dir.file("records/alice/notes"), "x");
    for (const char* target : {".", "alice"}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(symlink(target, dir.file("records/bob").c_str()), 0);
        COSAPI_RET listed = cosret::UNKOWN;
        EXPECT_EQ(service.deleteAllFingers("bob", &listed), cosret::OK);
        EXPECT_TRUE(svctest::present(dir.file("records/bob")));
        ASSERT_EQ(unlink(dir.file("records/bob").c_str()), 0);
    }
    EXPECT_EQ(module.m_deleted, std::vector<uint64_t>{1});
    EXPECT_EQ(svctest::entries(dir.file("records/")), (std::vector<std::string>{"alice", "notes"}));
    EXPECT_EQ(svctest::entries(dir.file("records/alice/")), std::vector<std::string>{"notes"});
}

// A user whose files are all of another module has no finger on this one: a delete of every
// finger deletes nothing, and the directory stays with the files.
TEST_F(ServiceBase, ADeleteOfEveryFingerKeepsTheFilesOfAnotherModule) {
    FingerServiceState& state = service.serviceState();
    state.m_bioDevs.features[0].sn_binding = 1;
    unsigned char* serial = state.m_bioDevs.devInfos[0].pbSerialNumber;
    std::memset(serial, 0x33, 32);
    storeSlot("alice", 1, "a");
    std::memset(serial, 0x5A, 32);
    module.m_slots = {1};
    COSAPI_RET listed = cosret::UNKOWN;
    EXPECT_EQ(service.deleteAllFingers("alice", &listed), cosret::OK);
    EXPECT_EQ(listed, cosret::OK);
    EXPECT_EQ(module.m_deleted, std::vector<uint64_t>{});
    EXPECT_EQ(fileNames("alice"), std::vector<std::string>{"a"});
}

}  // namespace
