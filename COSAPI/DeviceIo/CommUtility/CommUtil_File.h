#ifndef COSAPI_DEVICEIO_COMMUTILITY_COMMUTIL_FILE_H
#define COSAPI_DEVICEIO_COMMUTILITY_COMMUTIL_FILE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <memory>

// A stream that closes itself.
struct CommUtilFileCloser {
    void operator()(FILE* stream) const { std::fclose(stream); }
};
using CommUtilFilePtr = std::unique_ptr<FILE, CommUtilFileCloser>;

// What became of a whole-file write.
enum class CommUtilFileWrite {
    WRITTEN,
    NOT_CREATED,  // no temporary file could be made beside the target
    NOT_WRITTEN,  // writing, syncing or renaming failed; the old file is untouched
};

// Replaces the file at path with the given bytes so that a reader sees the old
// contents or the new ones, never a part: the bytes go to a hidden temporary file
// in the same directory, which is synced and renamed over the old one.
CommUtilFileWrite CommUtil_WriteWholeFile(const char* path, const void* data, size_t length,
                                          mode_t mode);

// Removes from a directory the temporary files that a writer killed mid-write left;
// nothing else in it is touched.
void CommUtil_RemoveWriteLeftovers(const char* directory);

#endif
