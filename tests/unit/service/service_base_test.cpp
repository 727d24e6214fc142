#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <deque>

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
    std::mutex m_mutex;
    std::vector<Signal> m_reports;
};

// A scripted module that lists its slots from a queue of answers first, as reads out of step
// give them.
class StrayListModule : public ScriptedModule {
  public:
    COSAPI_RET getFPList(void* handle, const _cosDeviceContext* ctx, _COSAPI_FPRecord* records,
                         unsigned long* count) override {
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
    std::deque<std::vector<uint64_t>> m_strayLists;
};

class ServiceBase : public ::testing::Test {
  protected:
    ServiceBase() {
        svctest::writeText(dir.file("config.json"),
                           svctest::configText(svctest::usbEntry(svctest::kDataTR560)));
        FingerServiceState& state = service.serviceState();
        state.m_bioDevs.connected = true;
        state.m_claimed = true;
        state.m_bioDevs.features[0].support_fp_list = 1;
        state.m_bioDevs.features[0].max_total_record_count = 10;
        state.m_bioDevs.devInfos[0].dwMaxEnrollCount = 2;
    }

    // A record file of the module for a slot, under a user.
    void storeSlot(const std::string& user, uint64_t slot) {
        _COSAPI_FPRecord record{};
        COSAPI_InitFPRecord_Index(&record, slot);
        service.serviceState().m_finger = "stored";
        _tr_store_data store;
        ASSERT_EQ(service.deviceSide().fpRecord2StoreData(&record, &store), cosret::OK);
        ASSERT_EQ(files.storeFinger(user, &store), cosret::OK);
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

}  // namespace
