#include "COSAPI/protocol/DeviceSteps.h"

#include <map>
#include <mutex>

namespace protocol {

namespace {

struct Steps {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<ReplyStep>> table;
};

// Never destroyed: a connection may still close while the process ends.
Steps& all() {
    static Steps* steps = new Steps();
    return *steps;
}

}  // namespace

std::shared_ptr<ReplyStep> deviceStep(const std::string& path) {
    Steps& steps = all();
    std::lock_guard<std::mutex> lock(steps.mutex);
    std::shared_ptr<ReplyStep>& step = steps.table[path];
    if (step == nullptr) {
        step = std::make_shared<ReplyStep>();
    }
    return step;
}

void leaveDeviceStep(const std::string& path, std::shared_ptr<ReplyStep> step) {
    Steps& steps = all();
    std::lock_guard<std::mutex> lock(steps.mutex);
    const auto found = steps.table.find(path);
    // Held by the table and this connection alone: no other can take it meanwhile.
    if (found != steps.table.end() && found->second == step && step.use_count() == 2 &&
        step->inStep()) {
        steps.table.erase(found);
    }
}

}  // namespace protocol
