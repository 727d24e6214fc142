#ifndef EMULATOR_MODULE_HOSTILEREPLIES_H
#define EMULATOR_MODULE_HOSTILEREPLIES_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "emulator/module/ModuleCore.h"

namespace emu {

// A fault of the module's own: well-formed replies whose contents lie about their
// sizes (a slot table with more slots than the module has, a state answer shorter
// than its result, identity, product id and counts cut short, texts, ids, IVs and
// images longer than any room for them, identities in the data area with lengths
// past their field). It wraps the handlers of the commands whose replies the host
// reads, so it is installed after the command families.
class HostileReplies {
  public:
    explicit HostileReplies(ModuleCore& core);

    // The next `count` successful replies of those commands (of `command` alone when
    // given) carry hostile contents; 0 ends the fault.
    void arm(unsigned count, std::optional<uint8_t> command = std::nullopt);

  private:
    struct State {
        std::mutex mutex;
        unsigned armed = 0;
        std::optional<uint8_t> command;
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace emu

#endif
