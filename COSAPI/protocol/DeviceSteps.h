#ifndef COSAPI_PROTOCOL_DEVICESTEPS_H
#define COSAPI_PROTOCOL_DEVICESTEPS_H

#include <memory>
#include <string>

#include "COSAPI/protocol/ReplyStep.h"

// The step of each device's line, kept for the process by the device's path: what one
// connection owes when it closes is still owed by the next connection to the same device,
// which reads the late reply away rather than take it for its own. A device whose line is
// in step and that no connection holds is forgotten.
namespace protocol {

// The step of the device at `path`, shared with every connection that holds it.
std::shared_ptr<ReplyStep> deviceStep(const std::string& path);
// A connection lets go of the step it took for `path`.
void leaveDeviceStep(const std::string& path, std::shared_ptr<ReplyStep> step);

}  // namespace protocol

#endif
