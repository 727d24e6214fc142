#ifndef SERVICE_FINGERRECORDFILES_H
#define SERVICE_FINGERRECORDFILES_H

#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "COSAPI/COSAPI_Ret.h"
#include "service/FingerStoreData.h"

struct CommUtilDirEntry;

// The finger record files: one directory per user under the base directory, one
// file per finger named by a decimal number. Every status is a library code.
// A directory's listing answers as cosret::fromListing has it, so that no caller takes
// one that failed for a user or a base without files.
// A user id becomes a path component only when isValidUserId accepts it; other
// ids are refused with ARGUMENTBAD and nothing is touched.
class FingerRecordFiles {
  public:
    static const char kBaseDirectory[];

    // The base directory gets a trailing '/' when it has none.
    explicit FingerRecordFiles(std::string baseDirectory = kBaseDirectory);

    static bool isValidUserId(const std::string& userId);
    // The user's directory path, with its trailing '/'.
    COSAPI_RET userDirectory(const std::string& userId, std::string* path) const;

    static COSAPI_RET write_file(const char* path, const _tr_store_data* record);
    static COSAPI_RET read_file(const char* path, _tr_store_data* record);
    static COSAPI_RET mkdirs(const char* path);
    static COSAPI_RET rmdir(const char* path);
    static COSAPI_RET validateRecordFileName(const char* name);
    static COSAPI_RET findFreeIndex(size_t start, const size_t* numbers, size_t count,
                                    size_t* result);

    COSAPI_RET storeFinger(const std::string& userId, const _tr_store_data* record) const;
    // The readings of record files pass over an entry that is not a whole record (logged
    // with its path) and go on with the others. A regular file that could not be opened or
    // read is not such an entry: `complete`, when given, says whether none was met.
    COSAPI_RET readFingers(const std::string& userId, _tr_store_data* records, size_t* count,
                           bool* complete = nullptr) const;
    // `complete`, when given, says whether every record file of every user was read, the
    // entries that are not records among them: an incomplete reading is not a list of all
    // the records there are. Users are the directories below the base and the links to
    // directories, as the per-user calls follow them; a link whose end cannot be learnt is
    // a user that could not be read. `unread`, when given, gets the paths of what was not read
    // as a record: the users that could not be listed and, with `records`, those files.
    // `failed`, when given, gets those of them that could not be read at all, as a disk's
    // failure leaves them, unlike a file that was read and is no record.
    COSAPI_RET readAllFingers(_tr_store_data_ex* records, size_t* count, bool* complete = nullptr,
                              std::vector<std::string>* unread = nullptr,
                              std::vector<std::string>* failed = nullptr) const;
    // What these look for and do not find among the files read may be in a file that could
    // not be read: that is DEV_STORAGE_ERROR, not a record that is not there.
    COSAPI_RET deleteFingers(const std::string& userId, const _tr_store_data* records,
                             size_t n) const;
    COSAPI_RET renameFinger(const std::string& userId, const char* oldName,
                            const char* newName) const;
    COSAPI_RET reorderFinger(const std::string& userId) const;
    // Removes the temporary files that a write killed midway left in the users'
    // directories.
    void removeWriteLeftovers() const;
    // Whether one of the user's record files holds a finger of that name.
    COSAPI_RET hasFinger(const std::string& userId, const char* name, bool* found) const;

  private:
    struct RecordFile {
        size_t number;
        std::string name;
    };
    struct UserFiles {
        std::string name;
        std::vector<RecordFile> files;
        uint64_t device = 0;  // of the directory, as its files are told apart
        uint64_t inode = 0;
    };

    // What the reading of one record file found.
    enum class RecordRead { RECORD, NOT_A_RECORD, UNREAD };

    // Called with each record file read, in ascending order (entries that are not whole
    // records passed over); answers false to stop
    // the walk, whose result is then the status it left.
    using RecordVisitor =
        std::function<bool(const std::string& path, _tr_store_data* record, COSAPI_RET* status)>;

    // `complete` says whether every file the walk reached could be read.
    COSAPI_RET visitRecordFiles(const std::string& directory, const RecordVisitor& visit,
                                bool* complete) const;
    static COSAPI_RET listRecordFiles(const std::string& directory, std::vector<RecordFile>* files);
    // Every directory below the base is a user, whatever its name: a stored user
    // that the scan passed over would lose its module slots at the next sync.
    COSAPI_RET listUsers(std::vector<std::string>* users) const;
    bool mayBeUser(const CommUtilDirEntry& entry) const;
    size_t readListed(const std::vector<UserFiles>& all, _tr_store_data_ex* records,
                      std::vector<std::string>& unread, std::vector<std::string>& failed) const;
    static COSAPI_RET readBytes(const char* path, _tr_store_data* record, size_t* got);
    RecordRead readRecord(const std::string& path, _tr_store_data* record) const;
    // Logs, once for each path, an entry that is neither a record nor a user.
    void logPassedOver(const std::string& path, const std::string& what) const;

    std::string m_baseDirectory;
    // The entries already logged as passed over: each is logged once.
    mutable std::mutex m_passedOverMutex;
    mutable std::set<std::string> m_passedOver;
};

#endif
