#include "service/FingerRecordFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "COSAPI/COSAPI_Records.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil_File.h"
#include "service/TR_Util.h"

const char FingerRecordFiles::kBaseDirectory[] = "/var/lib/veriva-authentication/modes/tr560/";

namespace {

constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kRecordFileMode = 0600;

// The host-matching modules keep their image logs in "enroll" and "verify" beside the users.
bool isImageLogDirectory(const std::string& name) {
    return name == "enroll" || name == "verify";
}

bool isAllDigits(const char* name) {
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    return true;
}

// The number of an all-digit name; false when it does not fit a size_t.
bool parseNumber(const char* name, size_t* number) {
    size_t value = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        const size_t digit = static_cast<size_t>(*c - '0');
        if (value > (SIZE_MAX - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    *number = value;
    return true;
}

COSAPI_RET listDirectory(const std::string& path, std::vector<CommUtilDirEntry>& entries) {
    const COSAPI_RET listed = cosret::fromListing(CommUtil_ListDirectory(path.c_str(), entries));
    if (listed == cosret::DEV_STORAGE_ERROR) {
        TR_LOG("%s could not be listed", path.c_str());
    }
    return listed;
}

bool pathExists(const char* path) {
    struct stat info;
    return stat(path, &info) == 0;
}

COSAPI_RET makeDirectory(const char* path) {
    if (pathExists(path)) {
        return cosret::OK;
    }
    TR_LOG("mkdir %s", path);
    if (mkdir(path, kDirectoryMode) != 0 && errno != EEXIST) {
        return cosret::FILE_NOT_FOUND;
    }
    return cosret::OK;
}

// Whether `path` is a link whose end cannot be reached for now (a store not mounted yet):
// a loop of links, unlike it, never leads to a file.
bool leadsNowhereForNow(const char* path) {
    struct stat info;
    if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode)) {
        return false;
    }
    return stat(path, &info) != 0 && errno != ELOOP;
}

// Why a record file did not open. Whatever the open's errno (a file system may answer
// EINVAL as the helper does for another kind of file), a regular file that may be there
// could not be read, and so could one behind a link that cannot be followed for now;
// otherwise nothing is there, or a file of another kind.
COSAPI_RET openFailure(const char* path) {
    if (CommUtil_MayBeRegularFile(path) || leadsNowhereForNow(path)) {
        return cosret::DEV_STORAGE_ERROR;
    }
    return pathExists(path) ? cosret::IN_DATA_INVALID : cosret::FILE_NOT_FOUND;
}

// A record as the service writes it: whole, of a known type, its data inside its field.
bool isWholeRecord(const _tr_store_data& record, size_t size) {
    const uint32_t length = record.data_length;  // packed field: read by value
    return size == sizeof(record) && length <= kTrRecordDataSize &&
           (record.record_type == COSAPI_FPRECORD_INDEX ||
            record.record_type == COSAPI_FPRECORD_DATA);
}

bool nameEquals(const char* field, const char* name) {
    const size_t length = strnlen(field, kTrFingerNameSize);
    return length == std::strlen(name) && std::memcmp(field, name, length) == 0;
}

// What a walk looked for and did not find among the files it read may be in one it could not.
COSAPI_RET unknownUnlessFound(COSAPI_RET walked, bool found, bool complete) {
    return walked == cosret::OK && !found && !complete ? cosret::DEV_STORAGE_ERROR : walked;
}

}  // namespace

FingerRecordFiles::FingerRecordFiles(std::string baseDirectory)
    : m_baseDirectory(std::move(baseDirectory)) {
    if (m_baseDirectory.empty() || m_baseDirectory.back() != '/') {
        m_baseDirectory += '/';
    }
}

bool FingerRecordFiles::isValidUserId(const std::string& userId) {
    // A leading dot is refused as a whole, "." and ".." with it.
    return !userId.empty() && userId.size() < kTrUserIdSize && userId[0] != '.' &&
           userId.find('/') == std::string::npos && userId.find('\0') == std::string::npos &&
           !isImageLogDirectory(userId);
}

COSAPI_RET FingerRecordFiles::userDirectory(const std::string& userId, std::string* path) const {
    if (path == nullptr || !isValidUserId(userId)) {
        TR_LOG("refused user id");
        return cosret::ARGUMENTBAD;
    }
    *path = m_baseDirectory + userId + "/";
    return cosret::OK;
}

COSAPI_RET FingerRecordFiles::write_file(const char* path, const _tr_store_data* record) {
    if (path == nullptr || record == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const CommUtilFileWrite written =
        CommUtil_WriteWholeFile(path, record, sizeof(*record), kRecordFileMode);
    if (written != CommUtilFileWrite::WRITTEN) {
        TR_LOG("writing %s failed, the old file is kept", path);
        return written == CommUtilFileWrite::NOT_CREATED ? cosret::FILE_NOT_FOUND : cosret::UNKOWN;
    }
    return cosret::OK;
}

COSAPI_RET FingerRecordFiles::read_file(const char* path, _tr_store_data* record) {
    if (path == nullptr || record == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    size_t got = 0;
    return readBytes(path, record, &got);
}

COSAPI_RET FingerRecordFiles::readBytes(const char* path, _tr_store_data* record, size_t* got) {
    std::memset(record, 0, sizeof(*record));
    const int fd = CommUtil_OpenRegular(path);
    if (fd < 0) {
        return openFailure(path);
    }
    // A read that fails anywhere, the one that asks whether more follows a whole record
    // among them, leaves the file unread: it may hold a record all the same.
    unsigned char extra;
    size_t more = 0;
    COSAPI_RET ret = cosret::OK;
    if (!CommUtil_ReadUpTo(fd, reinterpret_cast<unsigned char*>(record), sizeof(*record), got) ||
        (*got == sizeof(*record) && !CommUtil_ReadUpTo(fd, &extra, sizeof(extra), &more))) {
        ret = cosret::DEV_STORAGE_ERROR;
    } else if (more != 0) {
        TR_LOG("%s is longer than a record", path);
        ret = cosret::IN_DATA_INVALID;
    }
    close(fd);
    // The name is read as text later: a damaged file must not carry it past its field.
    record->finger_name[sizeof(record->finger_name) - 1] = '\0';
    return ret;
}

FingerRecordFiles::RecordRead FingerRecordFiles::readRecord(const std::string& path,
                                                            _tr_store_data* record) const {
    size_t got = 0;
    const COSAPI_RET ret = readBytes(path.c_str(), record, &got);
    if (ret == cosret::OK && isWholeRecord(*record, got)) {
        return RecordRead::RECORD;
    }
    if (ret == cosret::DEV_STORAGE_ERROR) {
        TR_LOG("%s could not be read", path.c_str());
        return RecordRead::UNREAD;
    }
    logPassedOver(
        path,
        std::string("is not a finger record (") +
            (ret == cosret::OK ? "damaged" : TR_Util_GetCOSAPIRetString(static_cast<int>(ret))) +
            ")");
    return RecordRead::NOT_A_RECORD;
}

void FingerRecordFiles::logPassedOver(const std::string& path, const std::string& what) const {
    std::lock_guard<std::mutex> lock(m_passedOverMutex);
    if (m_passedOver.insert(path).second) {
        TR_LOG("%s %s, passed over", path.c_str(), what.c_str());
    }
}

COSAPI_RET FingerRecordFiles::mkdirs(const char* path) {
    if (path == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    std::string prefix(path);
    for (size_t slash = prefix.find('/', 1); slash != std::string::npos;
         slash = prefix.find('/', slash + 1)) {
        prefix[slash] = '\0';
        const COSAPI_RET ret = makeDirectory(prefix.c_str());
        prefix[slash] = '/';
        if (ret != cosret::OK) {
            return ret;
        }
    }
    return prefix.empty() ? cosret::OK : makeDirectory(prefix.c_str());
}

COSAPI_RET FingerRecordFiles::rmdir(const char* path) {
    if (path == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    std::string directory(path);
    while (directory.size() > 1 && directory.back() == '/') {
        directory.pop_back();
    }
    // Through a link, the files listed would be another directory's.
    struct stat info;
    if (lstat(directory.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        TR_LOG("%s is a link, it is not followed", directory.c_str());
        return cosret::IN_DATA_INVALID;
    }
    directory += '/';
    std::vector<CommUtilDirEntry> entries;
    const COSAPI_RET listed = listDirectory(directory, entries);
    if (listed != cosret::OK) {
        return listed;
    }
    for (const CommUtilDirEntry& entry : entries) {
        if (entry.type == DT_REG && unlink((directory + entry.name).c_str()) != 0) {
            return cosret::UNKOWN;
        }
    }
    return ::rmdir(path) == 0 ? cosret::OK : cosret::UNKOWN;
}

COSAPI_RET FingerRecordFiles::validateRecordFileName(const char* name) {
    if (name == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return isAllDigits(name) ? cosret::OK : cosret::IN_DATA_INVALID;
}

COSAPI_RET FingerRecordFiles::findFreeIndex(size_t start, const size_t* numbers, size_t count,
                                            size_t* result) {
    if (result == nullptr || (numbers == nullptr && count != 0)) {
        return cosret::ARGUMENTBAD;
    }
    size_t i = 0;
    while (i < count && numbers[i] < start) {
        ++i;
    }
    size_t candidate = start;
    while (i < count && numbers[i] == candidate) {
        ++candidate;
        ++i;
    }
    *result = candidate;
    return cosret::OK;
}

// Record files in ascending number order. A name with leading zeros keeps its own
// name, so the file is always reached as it is called; among equal numbers the
// plain spelling comes first.
COSAPI_RET FingerRecordFiles::listRecordFiles(const std::string& directory,
                                              std::vector<RecordFile>* files) {
    std::vector<CommUtilDirEntry> entries;
    const COSAPI_RET listed = listDirectory(directory, entries);
    files->clear();
    if (listed != cosret::OK) {
        return listed;
    }
    for (const CommUtilDirEntry& entry : entries) {
        size_t number = 0;
        if (entry.name[0] == '.' || validateRecordFileName(entry.name.c_str()) != cosret::OK ||
            !parseNumber(entry.name.c_str(), &number)) {
            continue;
        }
        files->push_back({number, entry.name});
    }
    std::sort(files->begin(), files->end(), [](const RecordFile& a, const RecordFile& b) {
        if (a.number != b.number) {
            return a.number < b.number;
        }
        return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
    });
    return cosret::OK;
}

COSAPI_RET FingerRecordFiles::storeFinger(const std::string& userId,
                                          const _tr_store_data* record) const {
    std::string directory;
    if (record == nullptr ||
        std::memchr(record->finger_name, '\0', sizeof(record->finger_name)) == nullptr ||
        userDirectory(userId, &directory) != cosret::OK) {
        return cosret::ARGUMENTBAD;
    }
    COSAPI_RET ret = mkdirs(directory.c_str());
    std::vector<RecordFile> files;
    if (ret == cosret::OK) {
        ret = listRecordFiles(directory, &files);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    std::vector<size_t> numbers;
    for (const RecordFile& file : files) {
        if (numbers.empty() || numbers.back() != file.number) {
            numbers.push_back(file.number);
        }
    }
    size_t number = 0;
    findFreeIndex(0, numbers.data(), numbers.size(), &number);
    const std::string path = directory + std::to_string(number);
    TR_LOG("store record in file: %s", path.c_str());
    return write_file(path.c_str(), record);
}

COSAPI_RET FingerRecordFiles::readFingers(const std::string& userId, _tr_store_data* records,
                                          size_t* count, bool* complete) const {
    std::string directory;
    if (count == nullptr || userDirectory(userId, &directory) != cosret::OK) {
        return cosret::ARGUMENTBAD;
    }
    bool whole = true;
    if (complete == nullptr) {
        complete = &whole;
    }
    *complete = true;
    std::vector<RecordFile> files;
    const COSAPI_RET listed = listRecordFiles(directory, &files);
    if (listed != cosret::OK) {
        return listed;
    }
    const size_t capacity = *count;
    *count = files.size();
    if (records == nullptr) {
        return cosret::OK;
    }
    if (capacity < files.size()) {
        return cosret::BUFFER_TOO_SMALL;
    }
    // One entry that is not a record costs none of the others.
    size_t read = 0;
    for (const RecordFile& file : files) {
        const RecordRead found = readRecord(directory + file.name, &records[read]);
        *complete = *complete && found != RecordRead::UNREAD;
        read += found == RecordRead::RECORD ? 1 : 0;
    }
    *count = read;
    return cosret::OK;
}

// A link is followed as the per-user calls follow it. One whose end cannot be learnt
// (a store not mounted yet) may hold a user's records: it is taken as a user whose
// listing fails. A loop of links never leads to records. Any other kind of entry is no user.
bool FingerRecordFiles::mayBeUser(const CommUtilDirEntry& entry) const {
    if (entry.type == DT_DIR) {
        return true;
    }
    if (entry.type != DT_LNK && entry.type != DT_UNKNOWN) {
        return false;
    }
    const std::string path = m_baseDirectory + entry.name;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode);
    }
    if (errno == ELOOP) {
        logPassedOver(path, "is a loop of links, no user");
        return false;
    }
    return true;
}

COSAPI_RET FingerRecordFiles::listUsers(std::vector<std::string>* users) const {
    std::vector<CommUtilDirEntry> entries;
    const COSAPI_RET listed = listDirectory(m_baseDirectory, entries);
    for (const CommUtilDirEntry& entry : entries) {
        if (mayBeUser(entry)) {
            users->push_back(entry.name);
        }
    }
    return listed;
}

void FingerRecordFiles::removeWriteLeftovers() const {
    std::vector<std::string> users;
    listUsers(&users);
    for (const std::string& user : users) {
        // The image logs' own store removes its leftovers.
        if (isImageLogDirectory(user)) {
            continue;
        }
        CommUtil_RemoveWriteLeftovers((m_baseDirectory + user + "/").c_str(),
                                      [](const std::string& name) {
                                          return validateRecordFileName(name.c_str()) == cosret::OK;
                                      });
    }
}

// Each user's directory is listed once, and that listing gives both the count and the
// files read: a user that cannot be listed is the one mark of an incomplete listing,
// and files that come later are not read.
COSAPI_RET FingerRecordFiles::readAllFingers(_tr_store_data_ex* records, size_t* count,
                                             bool* complete, std::vector<std::string>* unread,
                                             std::vector<std::string>* failed) const {
    std::vector<std::string> users;
    const COSAPI_RET listed = count == nullptr ? cosret::ARGUMENTBAD : listUsers(&users);
    if (listed != cosret::OK) {
        return listed;
    }
    std::vector<std::string> passed;
    std::vector<std::string> unreadable;
    size_t total = 0;
    std::vector<UserFiles> all;
    for (const std::string& user : users) {
        const std::string directory = m_baseDirectory + user + "/";
        UserFiles files{user, {}};
        struct stat info;
        if (listRecordFiles(directory, &files.files) != cosret::OK ||
            stat(directory.c_str(), &info) != 0) {
            passed.push_back(directory);
            unreadable.push_back(directory);
            continue;
        }
        files.device = info.st_dev;
        files.inode = info.st_ino;
        total += files.files.size();
        all.push_back(std::move(files));
    }
    const size_t capacity = *count;
    *count = total;
    COSAPI_RET ret = cosret::OK;
    if (records != nullptr && capacity < total) {
        ret = cosret::BUFFER_TOO_SMALL;
    } else if (records != nullptr) {
        *count = readListed(all, records, passed, unreadable);
    }
    if (complete != nullptr) {
        *complete = passed.empty();
    }
    if (unread != nullptr) {
        *unread = std::move(passed);
    }
    if (failed != nullptr) {
        *failed = std::move(unreadable);
    }
    return ret;
}

// Reads the listed files in order into `records`, each with its user's id; the path of an
// entry that is not a whole record goes to `unread`, and to `failed` when it could not be read.
size_t FingerRecordFiles::readListed(const std::vector<UserFiles>& all, _tr_store_data_ex* records,
                                     std::vector<std::string>& unread,
                                     std::vector<std::string>& failed) const {
    size_t delivered = 0;
    for (const UserFiles& user : all) {
        for (const RecordFile& file : user.files) {
            _tr_store_data_ex& out = records[delivered];
            const std::string path = m_baseDirectory + user.name + "/" + file.name;
            const RecordRead found = readRecord(path, &out.store);
            if (found != RecordRead::RECORD) {
                unread.push_back(path);
                if (found == RecordRead::UNREAD) {
                    failed.push_back(path);
                }
                continue;
            }
            std::memset(out.user_id, 0, sizeof(out.user_id));
            std::memcpy(out.user_id, user.name.data(), user.name.size());
            out.directory_device = user.device;
            out.directory_inode = user.inode;
            std::memset(out.file_name, 0, sizeof(out.file_name));
            std::memcpy(out.file_name, file.name.data(),
                        std::min(file.name.size(), sizeof(out.file_name) - 1));
            ++delivered;
        }
    }
    return delivered;
}

COSAPI_RET FingerRecordFiles::visitRecordFiles(const std::string& directory,
                                               const RecordVisitor& visit, bool* complete) const {
    *complete = true;
    std::vector<RecordFile> files;
    const COSAPI_RET listed = listRecordFiles(directory, &files);
    if (listed != cosret::OK) {
        return listed;
    }
    std::unique_ptr<_tr_store_data> record(new (std::nothrow) _tr_store_data);
    if (!record) {
        return cosret::HOST_MEMORY;
    }
    for (const RecordFile& file : files) {
        const std::string path = directory + file.name;
        COSAPI_RET ret = cosret::OK;
        const RecordRead found = readRecord(path, record.get());
        *complete = *complete && found != RecordRead::UNREAD;
        if (found == RecordRead::RECORD && !visit(path, record.get(), &ret)) {
            return ret;
        }
    }
    return cosret::OK;
}

COSAPI_RET FingerRecordFiles::deleteFingers(const std::string& userId,
                                            const _tr_store_data* records, size_t n) const {
    std::string directory;
    if (n == 0 || records == nullptr || userDirectory(userId, &directory) != cosret::OK) {
        return cosret::ARGUMENTBAD;
    }
    std::vector<bool> found(n, false);
    bool complete = true;
    const COSAPI_RET ret = visitRecordFiles(
        directory,
        [&](const std::string& path, _tr_store_data* current, COSAPI_RET* status) {
            bool wanted = false;
            for (size_t i = 0; i < n; ++i) {
                if (std::memcmp(&records[i], current, sizeof(*current)) == 0) {
                    wanted = true;
                    found[i] = true;
                }
            }
            if (!wanted) {
                return true;
            }
            TR_LOG("deleting %s", path.c_str());
            if (unlink(path.c_str()) != 0) {
                *status = cosret::UNKOWN;
                return false;
            }
            return true;
        },
        &complete);
    return unknownUnlessFound(ret, std::find(found.begin(), found.end(), false) == found.end(),
                              complete);
}

COSAPI_RET FingerRecordFiles::renameFinger(const std::string& userId, const char* oldName,
                                           const char* newName) const {
    std::string directory;
    if (oldName == nullptr || newName == nullptr || oldName[0] == '\0' || newName[0] == '\0' ||
        std::strlen(newName) >= kTrFingerNameSize ||
        userDirectory(userId, &directory) != cosret::OK) {
        return cosret::ARGUMENTBAD;
    }
    bool renamed = false;
    bool complete = true;
    const COSAPI_RET ret = visitRecordFiles(
        directory,
        [&](const std::string& path, _tr_store_data* record, COSAPI_RET* status) {
            renamed = nameEquals(record->finger_name, oldName);
            if (!renamed) {
                return true;
            }
            TR_LOG("rename %s to %s", oldName, newName);
            std::memset(record->finger_name, 0, sizeof(record->finger_name));
            std::memcpy(record->finger_name, newName, std::strlen(newName));
            *status = write_file(path.c_str(), record);
            return false;
        },
        &complete);
    return unknownUnlessFound(ret, renamed, complete);
}

COSAPI_RET FingerRecordFiles::hasFinger(const std::string& userId, const char* name,
                                        bool* found) const {
    if (found == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    *found = false;
    std::string directory;
    if (name == nullptr || userDirectory(userId, &directory) != cosret::OK) {
        return cosret::ARGUMENTBAD;
    }
    bool complete = true;
    const COSAPI_RET ret = visitRecordFiles(
        directory,
        [&](const std::string&, _tr_store_data* record, COSAPI_RET*) {
            *found = nameEquals(record->finger_name, name);
            return !*found;
        },
        &complete);
    return unknownUnlessFound(ret, *found, complete);
}

COSAPI_RET FingerRecordFiles::reorderFinger(const std::string& userId) const {
    std::string directory;
    if (userDirectory(userId, &directory) != cosret::OK) {
        return cosret::ARGUMENTBAD;
    }
    std::vector<RecordFile> files;
    const COSAPI_RET listed = listRecordFiles(directory, &files);
    if (listed != cosret::OK) {
        return listed;
    }
    for (size_t j = 0; j < files.size(); ++j) {
        const std::string target = std::to_string(j);
        if (files[j].name == target) {
            continue;
        }
        const std::string from = directory + files[j].name;
        const std::string to = directory + target;
        TR_LOG("rename file: %s to %s", from.c_str(), to.c_str());
        // Never replace a file: two spellings of one number must not cost a record.
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            return cosret::UNKOWN;
        }
    }
    return cosret::OK;
}
