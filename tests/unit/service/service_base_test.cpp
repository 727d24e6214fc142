#include <gtest/gtest.h>

#include <cstring>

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

TEST(ServiceBase, EnrolmentIsStoredInTheUsersRecordFile) {
    svctest::TempDir dir;
    svctest::writeText(dir.file("config.json"),
                       svctest::configText(svctest::usbEntry(svctest::kDataTR560)));
    ConfigManager config(dir.file("config.json"));
    FingerRecordFiles files(dir.file("records"));
    const unsigned char image[4] = {1, 2, 3, 4};
    FingerFirmware firmware{{0xB9}, "V3.1.69_01|", image, sizeof(image)};
    ScriptedModule module;
    module.m_slots = {0};
    JoinedService service(module, config, files, firmware);
    service.serviceState().m_bioDevs.connected = true;
    service.serviceState().m_claimed = true;
    service.serviceState().m_bioDevs.features[0].support_fp_list = 1;
    service.serviceState().m_bioDevs.features[0].max_total_record_count = 10;
    service.serviceState().m_bioDevs.devInfos[0].dwMaxEnrollCount = 2;
    module.enrollTouches({cosret::DEV_FP_GOOD_FINGER, cosret::OK});

    service.Enroll("alice", "thumb");
    ASSERT_TRUE(service.worker()->wait(10000));
    const std::vector<Signal> expected = {enroll(2, progress(66)), enroll(2, progress(100)),
                                          enroll(0)};
    EXPECT_EQ(service.reports(), expected);
    _tr_store_data stored[2] = {};
    size_t count = 2;
    ASSERT_EQ(files.readFingers("alice", stored, &count), cosret::OK);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(stored[0].finger_name, "thumb");
    EXPECT_EQ(module.m_enrolledSlot, 1u);
    EXPECT_EQ(module.m_touchCount, 2u);
}

}  // namespace
