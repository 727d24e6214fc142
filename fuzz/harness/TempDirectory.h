#ifndef FUZZ_HARNESS_TEMPDIRECTORY_H
#define FUZZ_HARNESS_TEMPDIRECTORY_H

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/harness/ReplyScript.h"

namespace fuzzing {

// A directory of the process's own under TMPDIR (or /tmp), made once and kept for
// the run: the file targets write each input there.
inline const std::string& scratchDirectory() {
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/trf-fuzz-XXXXXX";
        return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }();
    return path;
}

// Replaces the file with the bytes; false when it cannot be written.
bool writeFile(const std::string& path, const Bytes& bytes);
// Removes the regular files of a directory (not the directory).
void emptyDirectory(const std::string& path);

// A file of an input that holds files: a name byte, a 2-byte big-endian length and
// the file's bytes (a last file that says more takes what is left).
struct InputFile {
    uint8_t name;
    Bytes bytes;
};
std::vector<InputFile> splitFiles(const uint8_t* data, size_t size, size_t maxFiles);

}  // namespace fuzzing

#endif
