// The entry of every scripted target: the settings and replies of one input
// through the target's run, and the target's seeds on request.
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "fuzz/harness/ScriptedTarget.h"
#include "fuzz/harness/SeedMode.h"

namespace {

// While an input runs, the library's pauses (settling delays, the wait after a state
// request) pass at once: a scripted module has answered before it is asked. An
// emulated module, while seeds are captured, gets the real pauses.
std::atomic<bool> g_skipPauses{false};

struct SkippedPauses {
    SkippedPauses() { g_skipPauses = true; }
    ~SkippedPauses() { g_skipPauses = false; }
};

int realNanosleep(const struct timespec* request, struct timespec* remaining) {
    return static_cast<int>(syscall(SYS_nanosleep, request, remaining));
}

}  // namespace

extern "C" int nanosleep(const struct timespec* request, struct timespec* remaining) {
    return g_skipPauses ? 0 : realNanosleep(request, remaining);
}

extern "C" int usleep(useconds_t microseconds) {
    if (g_skipPauses) {
        return 0;
    }
    const struct timespec request {
        static_cast<time_t>(microseconds / 1000000),
            static_cast<long>(microseconds % 1000000) * 1000
    };
    return realNanosleep(&request, nullptr);
}

namespace fuzzing {

bool writeSeeds(const std::string& directory) {
    bool ok = true;
    for (const SeedCase& seed : kScriptedTarget.seeds()) {
        Bytes input;
        if (!captureSeed(kScriptedTarget, seed, &input) ||
            !writeSeedFile(directory, seed.name, input)) {
            std::fprintf(stderr, "seed %s not written\n", seed.name.c_str());
            ok = false;
        }
    }
    return ok;
}

}  // namespace fuzzing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzzing;
    static ScriptedModule* module = new ScriptedModule(kScriptedTarget.framing);
    const size_t settings =
        size < kScriptedTarget.settingsSize ? size : kScriptedTarget.settingsSize;
    module->serve(parseScript(data + settings, size - settings));
    SkippedPauses skipped;
    Session session(module->device(), Bytes(data, data + settings),
                    [] { return module->repliesLeft(); });
    kScriptedTarget.drive(session);
    return 0;
}
