#include "fuzz/harness/TempDirectory.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>

namespace fuzzing {

bool writeFile(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

void emptyDirectory(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_type == DT_REG) {
            unlink((path + "/" + entry->d_name).c_str());
        }
    }
    closedir(dir);
}

}  // namespace fuzzing
