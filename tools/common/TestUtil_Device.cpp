/*
 * Finds attached modules by COS type and name, lets the user pick one and connects to it.
 * enumDeviceEx3 counts the devices, fetches them, filters them into a candidate array and passes
 * that to selectCandidate; connectChosen then opens the result and may set a channel key. The
 * remaining enumeration and open helpers are thin forms of this path, except openDevice, which
 * makes a single pass of its own, and openSerialDevice, which connects an element the caller
 * already has. The two context initialisers at the end supply the connection settings.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "COSAPI/protocol/BaseAPIEx.h"
#include "tools/common/ConsoleRead.h"
#include "tools/common/TestUtil.h"
#include "tools/common/TestUtil_DeviceSteps.h"

namespace trftools {

namespace {

// The two limits cover different cases. With nothing attached, countDevices gives up after 4
// queries and enumDeviceEx3 returns at once, so there are 4 queries and not 16. With devices
// attached but none matching, the whole enumeration is repeated up to 4 times.
constexpr int kEnumAttempts = 4;
constexpr int kCountQueries = 4;
constexpr uint32_t kSerialOpenBaudRate = 57600;
constexpr uint64_t kCommandTimeout = 80;  // milliseconds

// The count query, asked again while nothing is attached.
COSAPI_RET countDevices(unsigned long* count) {
    for (int query = 0; query < kCountQueries; ++query) {
        *count = 0;
        const COSAPI_RET ret = COSAPI_EnumDevice(nullptr, nullptr, count);
        // A library error is returned immediately; only a successful answer of zero devices leads
        // to another query.
        if (ret != cosret::OK || *count != 0) {
            return ret;
        }
    }
    return cosret::ENUM_FAIL;
}

}  // namespace

// The non-throwing new leaves the pointer empty when memory runs out, so callers must test it
// before use.
Elements allocateElements(unsigned long count) {
    return Elements(new (std::nothrow) _COSAPI_ENUM_ELEMENT[count]);
}

COSAPI_RET listDevices(unsigned long count, Listing* listing) {
    listing->elements = allocateElements(count);
    if (!listing->elements) {
        return cosret::BUFFER_TOO_SMALL;
    }
    // Set to the array's size before the call, then read back as the number of elements delivered.
    listing->count = count;
    const COSAPI_RET ret = COSAPI_EnumDevice(nullptr, listing->elements.get(), &listing->count);
    // Devices may have been unplugged since they were counted, so an empty result is a failure
    // here as well.
    if (ret != cosret::OK || listing->count == 0) {
        return cosret::ENUM_FAIL;
    }
    return cosret::OK;
}

namespace {

bool nameAdmitted(const char* name, const std::vector<std::string>& names) {
    // An empty list admits every name. Otherwise the whole name must be equal, with case, and a
    // partial match is not enough.
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

bool typeListed(_COSAPI_COSTYPE type, const _COSAPI_COSTYPE* types, size_t typeCount) {
    // Opposite default to the names: a null type list admits nothing.
    return types != nullptr && std::find(types, types + typeCount, type) != types + typeCount;
}

// Each element enters the candidates at most once, in enumeration order.
size_t collectCandidates(const Listing& listing, const _COSAPI_COSTYPE* types, size_t typeCount,
                         const std::vector<std::string>& names, _COSAPI_ENUM_ELEMENT* candidates) {
    size_t found = 0;
    for (unsigned long i = 0; i < listing.count; ++i) {
        // Works on a copy, so forcing the terminator below leaves the listing as it was.
        _COSAPI_ENUM_ELEMENT element = listing.elements[i];
        element.szDevName[sizeof(element.szDevName) - 1] = '\0';
        if (typeListed(element.nCOSType, types, typeCount) &&
            nameAdmitted(element.szDevName, names)) {
            // There is no bound check here; the caller must provide room for as many elements as
            // the listing holds.
            candidates[found++] = element;
        }
    }
    return found;
}

// One candidate is taken without asking, as if its index had been typed.
COSAPI_RET chooseCandidate(size_t count, size_t* index) {
    // The count must not be 0, since count - 1 below would wrap round to the largest size_t. Both
    // callers return before this point when nothing was found.
    if (count == 1) {
        console::prompt("Please input selected device: ");
        std::printf("%zd\n", static_cast<size_t>(0));
        *index = 0;
        return cosret::OK;
    }
    const auto ask = [] { console::prompt("Please input selected device: "); };
    ask();
    // The same prompt serves the first question and each retry. With 3 candidates the accepted
    // answers are 0 to 2; if input ends first, kInputEnded is passed on.
    return readSizeInRange(0, count - 1, index, ask);
}

// Connects the chosen element with a context for its transport and, when asked and
// its COS type speaks the encrypted channel, gives it a fresh channel key.
COSAPI_RET connectChosen(const _COSAPI_ENUM_ELEMENT& element, bool setKey, void** handle) {
    _cosDeviceContext context{};
    // Other transports connect with the zeroed context.
    if (isSerialCOSType(element.nCOSType) == cosret::OK) {
        if (serial_init_dev_context(&context) != cosret::OK) {
            return cosret::UNKOWN;
        }
        // Must follow the initialiser, which sets 115200.
        context.baudRate = kSerialOpenBaudRate;
    }
    void* opened = nullptr;
    COSAPI_RET ret = COSAPI_Connect(&element, &context, &opened);
    if (ret != cosret::OK) {
        return ret;
    }
    // A type without the encrypted channel is still opened, just without a key, so setKey is a
    // wish and not a guarantee.
    if (setKey && isSupportCryptCommunicate(element.nCOSType) == cosret::OK) {
        ret = setFreshChannelKey(opened);
        if (ret != cosret::OK) {
            // The handle has not been handed out yet, so this is the last chance to close it.
            COSAPI_DisConnect(opened, nullptr);
            return ret;
        }
    }
    *handle = opened;
    return cosret::OK;
}

// One enumeration attempt; `*found` is 0 when no element qualifies.
COSAPI_RET enumerateCandidates(const _COSAPI_COSTYPE* types, size_t typeCount,
                               const std::vector<std::string>& names, Elements* candidates,
                               size_t* found) {
    unsigned long count = 0;
    COSAPI_RET ret = countDevices(&count);
    if (ret != cosret::OK) {
        return ret;
    }
    Listing listing;
    // The devices are fetched anew on each attempt, so one plugged in between attempts can still
    // be found.
    ret = listDevices(count, &listing);
    if (ret != cosret::OK) {
        return ret;
    }
    *candidates = allocateElements(listing.count);
    if (!*candidates) {
        return cosret::BUFFER_TOO_SMALL;
    }
    *found = collectCandidates(listing, types, typeCount, names, candidates->get());
    return cosret::OK;
}

}  // namespace

// Prints the candidates under the same indices the user types. *element is written only after a
// valid choice, so an empty list or ended input leaves it alone.
COSAPI_RET selectCandidate(const _COSAPI_ENUM_ELEMENT* candidates, size_t found,
                           _COSAPI_ENUM_ELEMENT* element) {
    if (found == 0) {
        return cosret::ENUM_FAIL;
    }
    for (size_t i = 0; i < found; ++i) {
        std::printf("Device[%zd]: name: %s, type: %s\n", i, candidates[i].szDevName,
                    getCOSTypeString(candidates[i].nCOSType));
    }
    size_t index = 0;
    const COSAPI_RET ret = chooseCandidate(found, &index);
    if (ret != cosret::OK) {
        return ret;
    }
    std::printf("Selected device[%zd]: %s, type: %s\n", index, candidates[index].szDevName,
                getCOSTypeString(candidates[index].nCOSType));
    *element = candidates[index];
    return cosret::OK;
}

COSAPI_RET enumDeviceEx3(_COSAPI_ENUM_ELEMENT* element, const _COSAPI_COSTYPE* types,
                         size_t typeCount, const std::vector<std::string>& names) {
    if (element == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    Elements candidates;
    size_t found = 0;
    // Repeats only while enumeration works but nothing qualifies; an error ends it at once. After
    // 4 fruitless attempts found is still 0, and selectCandidate turns that into ENUM_FAIL.
    for (int attempt = 0; attempt < kEnumAttempts && found == 0; ++attempt) {
        const COSAPI_RET ret = enumerateCandidates(types, typeCount, names, &candidates, &found);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    return selectCandidate(candidates.get(), found, element);
}

COSAPI_RET enumDeviceEx(_COSAPI_ENUM_ELEMENT* element, const _COSAPI_COSTYPE* types,
                        size_t typeCount) {
    // The empty name list lifts the name filter, so only the COS type decides.
    return enumDeviceEx3(element, types, typeCount, {});
}

COSAPI_RET openDeviceEx3(void** handle, const _COSAPI_COSTYPE* types, size_t typeCount,
                         const std::vector<std::string>& names, bool setKey) {
    if (handle == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    _COSAPI_ENUM_ELEMENT element{};
    const COSAPI_RET ret = enumDeviceEx3(&element, types, typeCount, names);
    if (ret != cosret::OK) {
        return ret;
    }
    return connectChosen(element, setKey, handle);
}

COSAPI_RET openDeviceEx(void** handle, const _COSAPI_COSTYPE* types, size_t typeCount,
                        bool setKey) {
    return openDeviceEx3(handle, types, typeCount, {}, setKey);
}

COSAPI_RET openDevice(void** handle, _COSAPI_COSTYPE type) {
    if (handle == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    unsigned long count = 0;
    // Asks once, without the repeated queries of countDevices, so a module that is slow to appear
    // gives ENUM_FAIL straight away.
    if (COSAPI_EnumDevice(nullptr, nullptr, &count) != cosret::OK || count == 0) {
        return cosret::ENUM_FAIL;
    }
    Elements candidates = allocateElements(count);
    Listing listing;
    if (!candidates) {
        return cosret::BUFFER_TOO_SMALL;
    }
    COSAPI_RET ret = listDevices(count, &listing);
    if (ret != cosret::OK) {
        return ret;
    }
    // The single type is passed as an array of length 1 to reuse the common filter.
    const size_t found = collectCandidates(listing, &type, 1, {}, candidates.get());
    if (found == 0) {
        return cosret::ENUM_FAIL;
    }
    for (size_t i = 0; i < found; ++i) {
        std::printf("Device[%zd]: %s, COSType: %s\n", i, candidates[i].szDevName,
                    getCOSTypeString(candidates[i].nCOSType));
    }
    size_t index = 0;
    ret = chooseCandidate(found, &index);
    if (ret != cosret::OK) {
        return ret;
    }
    std::printf("Selected device[%zd]: %s\n", index, candidates[index].szDevName);
    // A key is always requested here, unlike openDeviceEx and openDeviceEx3, which leave that to
    // the caller.
    return connectChosen(candidates[index], true, handle);
}

COSAPI_RET openSerialDevice(const _COSAPI_ENUM_ELEMENT* element, const _cosDeviceContext* context,
                            void** handle, uint32_t baudRate) {
    if (handle == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    _cosDeviceContext connect{};
    common_init_dev_context(&connect);
    if (context != nullptr) {
        // A given context replaces the defaults as a whole; the two are not merged field by field.
        connect = *context;
    }
    // This resets the baud rate and the first four serial parameters, so the caller's context
    // cannot set them. The baudRate argument is applied afterwards for the same reason.
    serial_init_dev_context(&connect);
    connect.baudRate = baudRate;
    void* opened = nullptr;
    const COSAPI_RET ret = COSAPI_Connect(element, &connect, &opened);
    // *handle is written only on success, so a failed connect leaves the caller's value in place.
    if (ret == cosret::OK) {
        *handle = opened;
    }
    return ret;
}

// Starts from a null context, so earlier content of *context is dropped, whereas
// serial_init_dev_context passes the existing context on to timedContext. The baud rates differ as
// well: 57600 here, 115200 there.
COSAPI_RET common_init_dev_context(_cosDeviceContext* context) {
    if (context == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    *context = BaseAPIEx::timedContext(nullptr, kCommandTimeout);
    context->baudRate = kSerialOpenBaudRate;
    context->serialParameters[1] = 3;
    return cosret::OK;
}

COSAPI_RET serial_init_dev_context(_cosDeviceContext* context) {
    if (context == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    *context = BaseAPIEx::timedContext(context, kCommandTimeout);
    context->baudRate = 115200;
    context->serialParameters[0] = 0;
    context->serialParameters[1] = 3;
    context->serialParameters[2] = 0;
    context->serialParameters[3] = 0;
    return cosret::OK;
}

}  // namespace trftools
