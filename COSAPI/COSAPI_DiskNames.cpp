/*
 * Tells which device types count as disks, and splits and compares disk names. A name is read from
 * left to right: "x&ab&y&cd&5#t" yields the parts "ab" and "cd", the number 5 and the tail "t".
 * The comparison splits both names this way; equal parts and tails make them the same, and the
 * number then decides which is newer.
 */
#include "COSAPI/COSAPI_DiskNames.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr _DEV_DEVTYPE kDiskTypes[] = {17, 18, 19, 23, 24, 27, 31, 32, 33, 43, 50};
// Includes the terminator, so a part may have up to 511 characters.
constexpr unsigned long kPartSize = 512;

// Copies [begin, end) into `out` with its terminator.
COSAPI_RET copyPart(const char* begin, const char* end, char* out, unsigned long size) {
    const size_t length = static_cast<size_t>(end - begin);
    // The extra one is for the terminator: a size of 4 takes "abc" but not "abcd", and a size of 0
    // takes nothing.
    if (length + 1 > size) {
        return cosret::BUFFER_TOO_SMALL;
    }
    memcpy(out, begin, length);
    out[length] = '\0';
    return cosret::OK;
}

// The text between the next two '&' from `from`; `after` points past the second.
COSAPI_RET takeBetween(const char* from, char* out, unsigned long size, const char** after) {
    // Text before the first '&' is skipped. Two adjacent '&' give an empty part, which is
    // accepted.
    const char* open = strchr(from, '&');
    const char* close = open == nullptr ? nullptr : strchr(open + 1, '&');
    if (close == nullptr) {
        return cosret::DEVNAME_PARSE_FAIL;
    }
    *after = close + 1;
    return copyPart(open + 1, close, out, size);
}

struct DiskName {
    char first[kPartSize];
    char second[kPartSize];
    char tail[kPartSize];
    long number;
};

// The buffers here are fixed, so a part that is too long is reported as a name that cannot be
// parsed, not as a buffer the caller could enlarge.
COSAPI_RET splitName(const char* name, DiskName& out) {
    COSAPI_RET ret = COSAPI_Inner_GetDiskSeperateNames(name, out.first, kPartSize, out.second,
                                                       kPartSize, out.tail, kPartSize, &out.number);
    return ret == cosret::BUFFER_TOO_SMALL ? cosret::DEVNAME_PARSE_FAIL : ret;
}

}  // namespace

bool COSAPI_Inner_IsDiskDevice(_DEV_DEVTYPE type) {
    for (_DEV_DEVTYPE disk : kDiskTypes) {
        if (disk == type) {
            return true;
        }
    }
    return false;
}

COSAPI_RET COSAPI_Inner_GetDiskSeperateNames(const char* name, char* first, unsigned long firstSize,
                                             char* second, unsigned long secondSize, char* tail,
                                             unsigned long tailSize, long* number) {
    if (name == nullptr || first == nullptr || second == nullptr || tail == nullptr ||
        number == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const char* rest = name;
    COSAPI_RET ret = takeBetween(rest, first, firstSize, &rest);
    if (ret != cosret::OK) {
        return ret;
    }
    // Starts past the second '&' and looks for two more, so the text between the second and third
    // is dropped.
    ret = takeBetween(rest, second, secondSize, &rest);
    if (ret != cosret::OK) {
        return ret;
    }
    char* numberEnd = nullptr;
    // Reads up to the first character that is not a digit, after optional spaces and a sign. If no
    // digits are found, `numberEnd` stays at `rest`, and the result is ARGUMENTBAD, not a parse
    // failure.
    const long value = strtol(rest, &numberEnd, 10);
    if (numberEnd == rest) {
        return cosret::ARGUMENTBAD;
    }
    // Searched from the end of the number, so a '#' earlier in the name does not count.
    const char* hash = strchr(numberEnd, '#');
    if (hash == nullptr) {
        return cosret::DEVNAME_PARSE_FAIL;
    }
    *number = value;
    return copyPart(hash + 1, hash + 1 + strlen(hash + 1), tail, tailSize);
}

// With equal parts and tails, numbers 3 in `a` and 4 in `b` give same 1 and newer 1; the other way
// round, newer is 0. Names that differ elsewhere give 0 for both. On an error neither output is
// written.
COSAPI_RET TR_COSAPI_Inner_IsDiskNameNeedUpdate(const char* a, const char* b, unsigned char* same,
                                                unsigned char* newer) {
    if (a == nullptr || b == nullptr || same == nullptr || newer == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    DiskName left{};
    DiskName right{};
    COSAPI_RET ret = splitName(a, left);
    if (ret == cosret::OK) {
        ret = splitName(b, right);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    const bool equal = strcmp(left.first, right.first) == 0 &&
                       strcmp(left.second, right.second) == 0 && strcmp(left.tail, right.tail) == 0;
    *same = equal ? 1 : 0;
    *newer = equal && left.number < right.number ? 1 : 0;
    return cosret::OK;
}
