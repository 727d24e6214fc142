/*
 * Checks which time limit reaches the transport with each module command, for several module
 * families on USB and on a serial line. Step tables pair an operation with the command it should
 * send and the limit that command should carry. For each row the shared checker builds a fresh
 * emulated line and module, runs the step with the caller's limit set to 777, then reads the
 * recorded writes back as command and limit pairs. The two line types hide how each transport
 * records its writes. Results of the operations themselves are ignored.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "COSAPI/fpmodule/FPAPI_SerialBIOSFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOCFPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOH80FPModule.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOHFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOHFPModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOSFPModule.h"
#include "COSAPI/fpmodule/ModuleSysParam.h"
#include "emulator/devices/FrameFirmware.h"
#include "emulator/devices/LinkedFingerModule.h"
#include "emulator/devices/MessageDevice.h"
#include "emulator/module/ModuleFrame.h"
#include "emulator/serial/SerialDevice.h"
#include "emulator/serial/SerialFingerprintModule.h"
#include "tests/unit/fpmodule/FPModuleTestSupport.h"
#include "tests/unit/fpmodule/HostMatchTestSupport.h"

// The transfer time limit each step of the serial, host-matching, capture and sensor
// families puts on its module command.
namespace {

using Bytes = std::vector<uint8_t>;
// A command byte and the time limit its write carried (0: none).
using Limits = std::vector<std::pair<uint8_t, uint64_t>>;

// The limit of the caller's own options in these tests.
constexpr uint64_t kCallers = 777;

// A module behind a USB module link, answered by the emulated finger model.
struct UsbLine {
    // The lambda captures `this`, so a UsbLine must stay where it was constructed.
    UsbLine()
        : firmware([this](const Bytes& frame) -> std::optional<Bytes> {
              const emu::ParseResult parsed = emu::parseHostFrame(frame, std::nullopt);
              // A frame that does not parse completely is answered with status 0xFF and no
              // payload.
              if (parsed.status != emu::ParseStatus::Complete) {
                  return emu::buildReplyFrame(0xFF, {}, nullptr);
              }
              const std::optional<Bytes> body = module.answer(parsed.packet.body);
              // No body from the finger model means no reply frame for this request.
              if (!body || body->empty()) {
                  return std::nullopt;
              }
              // The first body byte becomes the reply's status and the remaining bytes its
              // payload.
              return emu::buildReplyFrame((*body)[0], Bytes(body->begin() + 1, body->end()),
                                          nullptr);
          }) {}

    void* device() const { return link.device(); }
    void clear() { link.clear(); }
    Limits limits() const {
        Limits found;
        for (const emu::HostCall& call : link.calls()) {
            const emu::ParseResult parsed = emu::parseHostFrame(call.out, std::nullopt);
            // Only writes carry a command; reads and anything that is not a complete frame with a
            // body are left out.
            if (call.control.direction == devdir::WRITE &&
                parsed.status == emu::ParseStatus::Complete && !parsed.packet.body.empty()) {
                found.emplace_back(parsed.packet.body[0],
                                   call.control.timeoutEnabled != 0 ? call.control.timeout : 0);
            }
        }
        return found;
    }

    // Declaration order matters: `link` is built on `firmware`, whose lambda uses `module`, and
    // destruction runs the other way.
    emu::LinkedFingerModule module;
    emu::FrameFirmware firmware;
    emu::MessageDevice link{firmware};
    BaseAPIEx_WBFKey transport;
};

// The emulated module on a serial line.
struct SerialLine {
    SerialLine() { module.attach(&line); }
    // `line` is destroyed before `module`, so the module has to let go of it first.
    ~SerialLine() { module.attach(nullptr); }

    void* device() const { return line.device(); }
    void clear() { line.clear(); }
    Limits limits() const {
        // Plain frames: the command is the first body byte, behind the 8-byte header.
        constexpr size_t kCommandAt = 8;
        // The two lists run in parallel: entry i of the timeouts belongs to write i. The loop
        // stops at the shorter one.
        const std::vector<Bytes> writes = line.writes();
        const std::vector<uint64_t> timeouts = line.writeTimeouts();
        Limits found;
        for (size_t i = 0; i < writes.size() && i < timeouts.size(); ++i) {
            // A write of 8 bytes or fewer ends with the header and has no command byte to record.
            if (writes[i].size() > kCommandAt) {
                found.emplace_back(writes[i][kCommandAt], timeouts[i]);
            }
        }
        return found;
    }

    emu::SerialFingerprintModule module;
    emu::SerialDevice line{module};
    BaseAPIEx_SerialFPModule transport;
};

using Run = std::function<void(FPAPI&, void*, const _cosDeviceContext*)>;

// A step, the command it sends and the limit that command must carry.
struct Step {
    // Shown in the failure trace together with the family's name.
    const char* name;
    Run run;
    uint8_t command;
    uint64_t limit;
};

// Like the other step functions, this drops the return code: the test judges the limit on the
// write, not the outcome.
void calibrate(FPAPI& api, void* dev, const _cosDeviceContext* ctx) {
    api.calibrateFP(dev, ctx);
}
void abortStep(FPAPI& api, void* dev, const _cosDeviceContext* ctx) {
    api.abortFP(dev, ctx);
}
void image(FPAPI& api, void* dev, const _cosDeviceContext* ctx) {
    unsigned long length = 0;
    api.getSensorImage(dev, ctx, 0, nullptr, &length);
}
void frame(FPAPI& api, void* dev, const _cosDeviceContext* ctx) {
    unsigned long length = 0;
    // A reference cast throws std::bad_cast for a module of another class, so this step belongs
    // only in tables used with capture modules.
    dynamic_cast<WBFCaptureFPModule&>(api).captureFrame(dev, ctx, 1, nullptr, &length);
}
void setParams(FPAPI& api, void* dev, const _cosDeviceContext* ctx) {
    const _COSAPI_FPSensorParam param{1, 2, 3};
    api.setFPSensorParam(dev, ctx, &param);
}
void getParams(FPAPI& api, void* dev, const _cosDeviceContext* ctx) {
    _COSAPI_FPSensorParam param{};
    api.getFPSensorParam(dev, ctx, &param);
}
// An enrolment started and its state asked for once.
void enrolState(FPAPI& api, void* dev, const _cosDeviceContext* ctx) {
    // Starting and polling send different commands, so the tables list this function twice, once
    // for each command byte. On the serial match-on-chip module these are 0x31 and 0xF1.
    const _COSAPI_EnrollFPMessage message = fptest::enrollMessage(1, 16);
    api.enrollFP(dev, ctx, &message);
    api.getEnrollFPState(dev, ctx, nullptr, nullptr);
}
// A verification started and its state asked for once.
void verifyState(FPAPI& api, void* dev, const _cosDeviceContext* ctx) {
    const _COSAPI_VerifyFPMessage message = fptest::rangeMessage(0, 10);
    api.verifyFP(dev, ctx, &message);
    _COSAPI_VerifyFPResult results[1] = {};
    unsigned long count = 1;
    api.getVerifyFPState(dev, ctx, nullptr, results, &count);
}
void list(FPAPI& api, void* dev, const _cosDeviceContext* ctx) {
    _COSAPI_FPRecord records[4] = {};
    unsigned long count = 4;
    api.getFPList(dev, ctx, records, &count);
}
void sysParams(FPAPI& api, void* dev, const _cosDeviceContext* ctx) {
    _AutoModuleSysParam params{};
    // This cast also throws for other classes, which ties the step to the serial match-on-chip
    // table.
    dynamic_cast<FPAPI_SerialMOCFPModule&>(api).readSysPara(dev, ctx, &params);
}

// Rows with kCallers expect the limit from the caller's context to pass through; rows with a
// number expect the module class to put its own limit in place of it. As 777 equals none of the
// fixed limits, the two cases cannot be confused.
const std::vector<Step> kSensorSteps = {
    {"calibration", calibrate, 0x40, 5000},
    {"abort", abortStep, 0xF2, kCallers},
    {"image", image, 0x43, 60000},
};
const std::vector<Step> kCaptureSteps = {
    {"calibration", calibrate, 0x40, 5000},
    {"abort", abortStep, 0xF2, kCallers},
    {"image", image, 0x43, 60000},
    {"frame", frame, 0x22, 4000},
    {"sensor parameters out", setParams, 0x47, kCallers},
    {"sensor parameters in", getParams, 0x46, kCallers},
};
// Enrolment on these modules shows up as image capture: 0x20 starts it under the caller's limit
// and 0x21 reads under a fixed 4000.
const std::vector<Step> kHostMatchSteps = {
    {"calibration", calibrate, 0x40, 5000},
    {"abort", abortStep, 0xF2, kCallers},
    {"image", image, 0x43, 60000},
    {"capture start", enrolState, 0x20, kCallers},
    {"capture read", enrolState, 0x21, 4000},
    {"sensor parameters out", setParams, 0x47, kCallers},
    {"sensor parameters in", getParams, 0x46, kCallers},
};
// No row here uses the caller's limit: this family sets its own on each listed command, the abort
// included.
const std::vector<Step> kSerialMatchOnChipSteps = {
    {"slot table", list, 0x1F, 300},
    {"system parameters", sysParams, 0xA1, 300},
    {"enrolment start", enrolState, 0x31, 300},
    {"enrolment state", enrolState, 0xF1, 800},
    {"match start", verifyState, 0x32, 300},
    {"match state", verifyState, 0xF1, 800},
    {"calibration", calibrate, 0x40, 5000},
    {"abort", abortStep, 0xF2, 500},
    {"image", image, 0x43, 60000},
};
// Unlike the other families, calibration here keeps the caller's limit; only the image command has
// a fixed one.
const std::vector<Step> kBiosSteps = {
    {"calibration", calibrate, 0x40, kCallers},
    {"abort", abortStep, 0xF2, kCallers},
    {"image", image, 0x43, 60000},
};

// `steps` is a reference, so it must name a table that outlives the family, as the namespace-level
// tables do. `make` receives the line by reference because the module it returns keeps a pointer
// to that line's transport.
template <class Line>
struct TimeoutFamily {
    const char* name;
    std::function<std::unique_ptr<FPAPI>(Line&, const MOHStorageRoots&)> make;
    const std::vector<Step>& steps;
};

// Every write of each step's command carries the step's limit.
template <class Line>
void expectStepLimits(const std::vector<TimeoutFamily<Line>>& families) {
    _cosDeviceContext ctx{};
    // The limit counts only when it is enabled, so both fields are set.
    ctx.timeoutEnabled = 1;
    ctx.timeout = kCallers;
    for (const TimeoutFamily<Line>& family : families) {
        for (const Step& step : family.steps) {
            SCOPED_TRACE(std::string(family.name) + ", " + step.name);
            // Each step gets its own line, files and module, so an operation left running by one
            // step cannot affect the next. The module is declared last and so destroyed first,
            // while the transport and files it uses still exist.
            Line line;
            fptest::HostMatchFiles files;
            std::unique_ptr<FPAPI> api = family.make(line, files.roots);
            // Drops anything the constructor sent, so only the step's own writes are judged.
            line.clear();
            step.run(*api, line.device(), &ctx);
            size_t seen = 0;
            for (const auto& [command, limit] : line.limits()) {
                // A step may send other commands too, such as the start before a state request;
                // those are judged by their own rows.
                if (command == step.command) {
                    ++seen;
                    EXPECT_EQ(limit, step.limit);
                }
            }
            // Without this, a step that never sent its command would pass unnoticed.
            EXPECT_GT(seen, 0u);
        }
    }
}

TEST(StepTimeouts, UsbFamilies) {
    expectStepLimits<UsbLine>({
        {"capture",
         [](UsbLine& line, const MOHStorageRoots&) -> std::unique_ptr<FPAPI> {
             return std::make_unique<FPAPI_WBFMOHFPModule>(&line.transport, 0);
         },
         kCaptureSteps},
        {"sensor",
         [](UsbLine& line, const MOHStorageRoots&) -> std::unique_ptr<FPAPI> {
             return std::make_unique<FPAPI_WBFMOSFPModule>(&line.transport);
         },
         kSensorSteps},
        {"host matching",
         [](UsbLine& line, const MOHStorageRoots& roots) -> std::unique_ptr<FPAPI> {
             // The storage roots come from the step's own HostMatchFiles, so each module works on
             // a separate set of files.
             return std::make_unique<FPAPI_WBFMOHG3FPModule>(&line.transport, "RA520", 19, 16, 64,
                                                             80, 0, 0, 57, 46, 1, 1, 0, roots);
         },
         kHostMatchSteps},
    });
}

// The capture and host-matching tables are the ones used for USB, so both transports must carry
// identical limits for these steps.
TEST(StepTimeouts, SerialFamilies) {
    expectStepLimits<SerialLine>({
        {"match on chip",
         [](SerialLine& line, const MOHStorageRoots&) -> std::unique_ptr<FPAPI> {
             return std::make_unique<FPAPI_SerialMOCFPModule>(&line.transport);
         },
         kSerialMatchOnChipSteps},
        {"capture",
         [](SerialLine& line, const MOHStorageRoots&) -> std::unique_ptr<FPAPI> {
             return std::make_unique<FPAPI_SerialMOHFPModule>(&line.transport, 0);
         },
         kCaptureSteps},
        {"host matching",
         [](SerialLine& line, const MOHStorageRoots& roots) -> std::unique_ptr<FPAPI> {
             return std::make_unique<FPAPI_SerialMOH80FPModule>(&line.transport, roots);
         },
         kHostMatchSteps},
        {"BIOS",
         [](SerialLine& line, const MOHStorageRoots&) -> std::unique_ptr<FPAPI> {
             return std::make_unique<FPAPI_SerialBIOSFPModule>(&line.transport);
         },
         kBiosSteps},
    });
}

}  // namespace
