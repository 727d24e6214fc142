#ifndef FUZZ_HARNESS_SCRIPTEDTARGET_H
#define FUZZ_HARNESS_SCRIPTEDTARGET_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/COSAPI_COSType.h"
#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/COSInstance.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "fuzz/harness/ScriptedModule.h"

namespace emu {
class ModuleEmulator;
}

// A fuzz target whose input is a few settings bytes and then a module's replies.
// The target drives the library's public objects for a COS type, built by the
// factory over a device whose replies come from the input.
namespace fuzzing {

// One run of a target: its settings and the objects it opened.
class Session {
  public:
    // `repliesLeft`, when given, tells whether the device has replies left to give.
    Session(DeviceIoHandle* device, Bytes settings, std::function<bool()> repliesLeft = nullptr);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The i-th settings byte; 0 past the settings.
    uint8_t setting(size_t i) const { return i < m_settings.size() ? m_settings[i] : 0; }
    // One of `choices`, picked by the i-th settings byte.
    template <typename T>
    T pick(size_t i, const std::vector<T>& choices) const {
        return choices[setting(i) % choices.size()];
    }

    // The connection objects of `type` over the session's device, kept until the
    // session ends; null when the factory builds none. `features` lends the transport
    // the feature table of a module that offers every capability, as a connection
    // would have after reading the module's identity.
    COSInstance* open(_COSAPI_COSTYPE type, bool features = true);
    static BaseAPIEx_WBFKey* transportOf(COSInstance* instance);

    void* device() const { return m_device; }
    // False once a scripted device has given its last reply; an emulated module has
    // replies for as long as it is asked.
    bool repliesLeft() const { return !m_repliesLeft || m_repliesLeft(); }
    const _cosDeviceContext* context() const { return &m_context; }

  private:
    DeviceIoHandle* m_device;
    Bytes m_settings;
    std::function<bool()> m_repliesLeft;
    _cosDeviceContext m_context{};
    COSFeature_FPModule m_features;
    std::vector<COSInstance*> m_instances;
};

// A seed: its settings and either the replies of an emulated module, captured while
// the target runs against it, or a script as it stands.
struct SeedCase {
    std::string name;
    Bytes settings;
    // Given: the seed's replies, nothing is captured.
    std::vector<Reply> script;
    // Captured: the module (or its loader) is made ready for the run first.
    bool loader = false;
    std::function<void(emu::ModuleEmulator&)> prepare;
};

struct ScriptedTarget {
    Framing framing;
    size_t settingsSize;  // the input's first bytes
    void (*drive)(Session& session);
    std::vector<SeedCase> (*seeds)();
};

// Each scripted target defines its own.
extern const ScriptedTarget kScriptedTarget;

// The settings and replies of a captured run, written as one seed file.
bool captureSeed(const ScriptedTarget& target, const SeedCase& seed, Bytes* input);

}  // namespace fuzzing

#endif
