#ifndef FUZZ_HARNESS_SEEDMODE_H
#define FUZZ_HARNESS_SEEDMODE_H

#include <string>

#include "fuzz/harness/ReplyScript.h"

// Every target binary writes its own seeds when TRF_FUZZ_SEEDS names a directory,
// and then ends instead of fuzzing.
namespace fuzzing {

// Each target defines it: writes the target's seeds into `directory`.
bool writeSeeds(const std::string& directory);

bool writeSeedFile(const std::string& directory, const std::string& name, const Bytes& bytes);

}  // namespace fuzzing

#endif
