#ifndef SERVICE_FILEWRITER_H
#define SERVICE_FILEWRITER_H

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "COSAPI/COSAPI_Ret.h"

// Replaces the file at path with the given bytes so that a reader sees the old
// contents or the new ones, never a part: the bytes go to a hidden temporary file
// in the same directory, which is synced and renamed over the old one.
// FILE_NOT_FOUND when the temporary file cannot be made, UNKOWN when writing,
// syncing or renaming fails (the old file is then untouched).
COSAPI_RET TR_WriteWholeFile(const std::string& path, const void* data, size_t length, mode_t mode);

#endif
