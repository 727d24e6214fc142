/*
 * Cuts a fuzz input into files, writes bytes to disk and clears a directory, keeping no state
 * between calls.
 */
#include "fuzz/harness/TempDirectory.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace fuzzing {

bool writeFile(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first so the handle is released even after a short write; a failed final flush
    // also gives false.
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

std::vector<InputFile> splitFiles(const uint8_t* data, size_t size, size_t maxFiles) {
    constexpr size_t kFileHeader = 3;
    std::vector<InputFile> files;
    size_t at = 0;
    // `at` never passes `size`, so the subtraction cannot wrap.
    while (files.size() < maxFiles && size - at >= kFileHeader) {
        // With 5 bytes left and a stated length of 9, the file gets 5 - 3 = 2 bytes.
        const size_t length =
            std::min<size_t>(data[at + 1] << 8 | data[at + 2], size - at - kFileHeader);
        files.push_back(
            {data[at], Bytes(data + at + kFileHeader, data + at + kFileHeader + length)});
        at += kFileHeader + length;
    }
    return files;
}

}  // namespace fuzzing
