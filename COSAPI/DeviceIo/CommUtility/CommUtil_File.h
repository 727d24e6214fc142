#ifndef COSAPI_DEVICEIO_COMMUTILITY_COMMUTIL_FILE_H
#define COSAPI_DEVICEIO_COMMUTILITY_COMMUTIL_FILE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// One entry of a directory: its name and its kind as a DT_ value. Where the file system
// does not say, the kind is looked up without following a link (DT_UNKNOWN when even
// that fails).
struct CommUtilDirEntry {
    std::string name;
    unsigned char type;
};

// What became of a directory listing.
enum class CommUtilListing {
    LISTED,  // every entry is in the list
    ABSENT,  // nothing at all is at the path, not even a link: a store never made
    FAILED,  // something is there that could not be opened or read to its end (a link
             // that leads nowhere, a file, a directory denied or failing part-way)
};

// The entries of the directory at `path` but "." and "..", in the directory's order.
// A listing that is not LISTED leaves `entries` empty: a failed listing is never taken
// for a shorter one.
CommUtilListing CommUtil_ListDirectory(const char* path, std::vector<CommUtilDirEntry>& entries);

// Whether a store writes files of the given name.
using CommUtilWrittenName = std::function<bool(const std::string& name)>;

// Removes from a directory the temporary files that a writer killed mid-write left, of
// the files that the store there writes; nothing else in it is touched.
void CommUtil_RemoveWriteLeftovers(const char* directory, const CommUtilWrittenName& written);

// The same for the one file at `path`: only the leftovers of its own writes go.
void CommUtil_RemoveWriteLeftoversOf(const char* path);

// Opens a file for reading only when it is a regular file, without waiting: opening a
// pipe would wait for a writer, and a directory or a device reports sizes that were
// never written. The descriptor, or -1 with errno set (EINVAL for a file of another
// kind).
int CommUtil_OpenRegular(const char* path);

// Whether a regular file may stand at `path`, which could not be opened or read: one is
// there, or the path cannot be looked at. Nothing there, a link that leads nowhere and a
// file of another kind are none.
bool CommUtil_MayBeRegularFile(const char* path);

// What became of a whole-file read.
enum class CommUtilFileRead {
    READ,
    NO_SIZE,    // the stream has no size that can be learnt
    TOO_LARGE,  // the file is longer than the caller's limit
    TOO_SMALL,  // the buffer is shorter than the file; the length says what it needs
    NOT_READ,   // reading stopped before the file's end
};

// The size of the file behind `stream`, which is left at its start.
CommUtilFileRead CommUtil_StreamSize(FILE* stream, size_t limit, size_t* size);

// Reads the whole file behind `stream` into `buffer`, which holds `*length` bytes;
// `*length` then holds the file's size. With a null buffer only the size is learnt.
CommUtilFileRead CommUtil_ReadStream(FILE* stream, size_t limit, void* buffer, size_t* length);

// The same into `bytes`, which is cleared of what it held.
CommUtilFileRead CommUtil_ReadWholeStream(FILE* stream, size_t limit,
                                          std::vector<unsigned char>& bytes);

// Reads until `capacity` bytes are in or the file ends, resuming after signals; false
// on a read error. `*got` says how many came.
bool CommUtil_ReadUpTo(int fd, void* buffer, size_t capacity, size_t* got);

// What became of a whole-file cipher: the first stage that failed says why.
struct CommUtilFileCipher {
    CommUtilFileRead read = CommUtilFileRead::NOT_READ;
    uint32_t cipher = 0;  // the cipher's CommUtil code
    CommUtilFileWrite write = CommUtilFileWrite::NOT_WRITTEN;
};

// Enciphers or deciphers (SM4-CBC, padded) the whole file behind `source` with `key`
// and `iv` and replaces `target` with the result, made with `mode`. The clear text is
// wiped from memory afterwards.
CommUtilFileCipher CommUtil_CipherFile(FILE* source, size_t limit, const char* target, mode_t mode,
                                       const unsigned char* key, const unsigned char* iv,
                                       bool encrypt);

#endif
