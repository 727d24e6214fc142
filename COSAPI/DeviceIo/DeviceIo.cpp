/*
 * Routes device calls to the transport registered for a type number. Two parallel tables, indexed
 * by slot, hold the type numbers and the function lists. Enumeration walks the slots, while a
 * connect looks the type up once and stores the list in the handle, through which send, reset and
 * disconnect then go. User types enter and leave the upper slots at run time.
 */
#include "COSAPI/DeviceIo/DeviceIo.h"

#include <cstring>
#include <memory>
#include <new>

#include "COSAPI/DeviceIo/ExchangeDeadline.h"
#include "COSAPI/DeviceIo/USBWBF.h"

using namespace devio;

// Slots 0..31 belong to built-in types (0..4 used), 32..127 to user types.
_DEV_DEVTYPE g_DevTypeList[kDevTypeSlots] = {0x5F, 0x6A, 0x6D, 0x74, 0x75};
// Entry i serves the type in entry i of g_DevTypeList, so both must change together. The built-in
// entries point to global lists, while user slots own heap copies that are freed on replacement or
// deletion.
const DevFuncList* g_DevFuncLists[kDevTypeSlots] = {
    &g_USBWBF_RoroBootloader_FuncList, &g_USBWBF_Common80_FuncList,  &g_USBWBF_TR387C_FuncList,
    &g_USBWBF_Common96_FuncList,       &g_USBWBF_Common160_FuncList,
};

namespace {

constexpr size_t kNameBufferSize = 0x20000;

// State of one walk over the slots.
struct EnumWalk {
    // A null pointer makes the walk count devices without storing them.
    DeviceIoEnumElement* elements;
    size_t capacity;
    size_t index = 0;
    bool overflow = false;
};

// Takes the `found` names one enumerator wrote into `names`.
DEVIO_RET takeNames(EnumWalk& walk, _DEV_DEVTYPE type, const char* names, size_t length,
                    size_t found) {
    // Names without any bytes contradict each other; rejecting them here lets the loop read the
    // first name without a check of its own.
    if (found > 0 && length == 0) {
        return DEVNAME_PARSE_FAIL;
    }
    size_t offset = 0;
    for (size_t i = 0; i < found; ++i) {
        // Each further name must start inside the used bytes. For \"A\" and \"BC\" the length is 5
        // and the names start at 0 and 2; a third would start at 5 and fails.
        if (i > 0 && offset >= length) {
            return DEVNAME_PARSE_FAIL;
        }
        const char* name = names + offset;
        // The offset is below the buffer size at this point, so the subtraction cannot wrap, and
        // the scan stops at the buffer's end even if no NUL follows.
        const size_t nameLength = strnlen(name, kNameBufferSize - offset);
        offset += nameLength + 1;
        const size_t at = walk.index++;
        if (walk.elements == nullptr) {
            continue;
        }
        // Counting goes on after the array is full, so that the caller learns the size it needs.
        if (at >= walk.capacity) {
            walk.overflow = true;
            continue;
        }
        // A name of exactly kDeviceIoNameSize bytes is refused too, because its NUL would not fit:
        // 511 characters is the longest accepted. This applies only to names that would be stored.
        if (nameLength >= kDeviceIoNameSize) {
            return DEVNAME_TOO_LONG;
        }
        DeviceIoEnumElement& element = walk.elements[at];
        memset(element.name, 0, sizeof(element.name));
        memcpy(element.name, name, nameLength);
        element.devType = type;
    }
    return OK;
}

// The lowest matching slot wins, so a search from 0 meets a built-in type before a user slot with
// the same number.
int findSlot(_DEV_DEVTYPE type, size_t first) {
    for (size_t i = first; i < kDevTypeSlots; ++i) {
        if (g_DevTypeList[i] == type) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Starting at the first user slot keeps adding, reading and deleting user types away from the
// built-in entries, whose lists must not be deleted.
int findUserSlot(_DEV_DEVTYPE type) {
    return findSlot(type, kFirstUserSlot);
}

}  // namespace

extern "C" DEVIO_RET DeviceIo_EnumDevice_Ex(void* context, DeviceIoEnumElement* elements,
                                            size_t* count) {
    if (count == nullptr) {
        return ARGUMENTBAD;
    }
    std::unique_ptr<char[]> names(new (std::nothrow) char[kNameBufferSize]);
    if (!names) {
        return HOST_MEMORY;
    }
    EnumWalk walk{elements, *count};
    for (size_t slot = 0; slot < kDevTypeSlots; ++slot) {
        const DevFuncList* list = g_DevFuncLists[slot];
        if (list == nullptr || list->EnumDevice == nullptr) {
            continue;
        }
        size_t length = kNameBufferSize;
        size_t found = 0;
        // Clears what the previous transport wrote, so stale names cannot be read as this one's.
        memset(names.get(), 0, kNameBufferSize);
        // A transport that fails to enumerate is skipped, so the others' devices are still
        // reported.
        if (list->EnumDevice(context, names.get(), &length, &found) != OK) {
            continue;
        }
        // The enumerator's length is only trusted within the buffer it was given.
        const size_t used = length < kNameBufferSize ? length : kNameBufferSize;
        const DEVIO_RET ret = takeNames(walk, g_DevTypeList[slot], names.get(), used, found);
        // Malformed or overlong names, by contrast, end the whole enumeration, and the caller's
        // count stays as it was.
        if (ret != OK) {
            return ret;
        }
    }
    *count = walk.index;
    // With room for 2 elements and 3 devices found, the first 2 are filled, the count becomes 3
    // and BUFFER_TOO_SMALL is returned.
    return walk.overflow ? BUFFER_TOO_SMALL : OK;
}

extern "C" DEVIO_RET DeviceIo_Connect_Ex(const DeviceIoEnumElement* element, void* context,
                                         DeviceIoHandle** handle) {
    // Cleared before the arguments are judged, so every failure with a usable handle pointer
    // leaves null there.
    if (handle != nullptr) {
        *handle = nullptr;
    }
    if (element == nullptr || handle == nullptr) {
        return ARGUMENTBAD;
    }
    // Type 0 matches a free slot if there is one; its null list then gives DEV_FUNC_INVALID rather
    // than DEVTYPE_INVALID.
    const int slot = findSlot(element->devType, 0);
    if (slot < 0) {
        return DEVTYPE_INVALID;
    }
    const DevFuncList* list = g_DevFuncLists[slot];
    if (list == nullptr || list->Connect == nullptr) {
        return DEV_FUNC_INVALID;
    }
    auto* created = new (std::nothrow) DeviceIoHandle{};
    if (created == nullptr) {
        return HOST_MEMORY;
    }
    const DEVIO_RET ret = list->Connect(element->name, context, &created->transportHandle);
    if (ret != OK) {
        delete created;
        return ret;
    }
    created->devType = element->devType;
    created->funcList = list;
    *handle = created;
    return OK;
}

extern "C" DEVIO_RET DeviceIo_DisConnect_Ex(DeviceIoHandle* handle, void* context) {
    if (handle == nullptr) {
        return ARGUMENTBAD;
    }
    const DevFuncList* list = handle->funcList;
    if (list == nullptr || list->DisConnect == nullptr) {
        return DEV_FUNC_INVALID;
    }
    const DEVIO_RET ret = list->DisConnect(handle->transportHandle, context);
    // After a failed disconnect the handle stays allocated and remains the caller's, who can try
    // again; after success it must not be used.
    if (ret == OK) {
        delete handle;
    }
    return ret;
}

extern "C" DEVIO_RET DeviceIo_SendCmd_Ex(DeviceIoHandle* handle, const _deviceContext* control,
                                         const unsigned char* out, size_t outLength,
                                         unsigned char* in, size_t* inLength) {
    if (handle == nullptr) {
        return ARGUMENTBAD;
    }
    const DevFuncList* list = handle->funcList;
    if (list == nullptr || list->SendCmd == nullptr) {
        return DEV_FUNC_INVALID;
    }
    // Without a deadline the caller's block goes through unchanged, null included.
    if (!ExchangeDeadline::current()) {
        return list->SendCmd(handle->transportHandle, control, out, outLength, in, inLength);
    }
    // A device type of the caller's waits as its control block says: the block carries the
    // time left.
    _deviceContext bounded = control != nullptr ? *control : _deviceContext{};
    // A disabled timeout counts as 0, meaning no limit, whatever the field holds. With 300 ms
    // left, a disabled timeout or one of 5000 becomes 300, while one of 100 stays.
    uint64_t timeout = bounded.timeoutEnabled != 0 ? bounded.timeout : 0;
    // Once the time is used up the transport is not called at all.
    if (!ExchangeDeadline::bound(timeout)) {
        return TIMEOUT;
    }
    bounded.timeoutEnabled = 1;
    bounded.timeout = timeout;
    return list->SendCmd(handle->transportHandle, &bounded, out, outLength, in, inLength);
}

extern "C" DEVIO_RET DeviceIo_Reset_Ex(DeviceIoHandle* handle, void* context, unsigned char* buffer,
                                       size_t* length) {
    if (handle == nullptr) {
        return ARGUMENTBAD;
    }
    const DevFuncList* list = handle->funcList;
    if (list == nullptr || list->Reset == nullptr) {
        return DEV_FUNC_INVALID;
    }
    return list->Reset(handle->transportHandle, context, buffer, length);
}

extern "C" DEVIO_RET DeviceIo_GetUserDevFuncList(_DEV_DEVTYPE type, DevFuncList* list) {
    if (type == 0) {
        return ARGUMENTBAD;
    }
    const int slot = findUserSlot(type);
    if (slot < 0) {
        return DEVTYPE_INVALID;
    }
    if (g_DevFuncLists[slot] == nullptr) {
        return DEV_FUNC_INVALID;
    }
    // A null list turns the call into a plain test of whether the type is registered.
    if (list != nullptr) {
        *list = *g_DevFuncLists[slot];
    }
    return OK;
}

extern "C" DEVIO_RET DeviceIo_AddUserDeviceType(_DEV_DEVTYPE type, const DevFuncList* list) {
    if (type == 0 || list == nullptr) {
        return ARGUMENTBAD;
    }
    int slot = findUserSlot(type);
    // An already registered type keeps its slot and gets the new list; otherwise the first free
    // slot, marked by type 0, is taken. DEVTYPE_INVALID here means that all 96 user slots are in
    // use.
    if (slot < 0) {
        slot = findUserSlot(0);
    }
    if (slot < 0) {
        return DEVTYPE_INVALID;
    }
    delete g_DevFuncLists[slot];
    g_DevFuncLists[slot] = nullptr;
    auto* copy = new (std::nothrow) DevFuncList(*list);
    if (copy == nullptr) {
        return HOST_MEMORY;
    }
    g_DevFuncLists[slot] = copy;
    g_DevTypeList[slot] = type;
    return OK;
}

extern "C" DEVIO_RET DeviceIo_DeleteUserDeviceType(_DEV_DEVTYPE type) {
    if (type == 0) {
        return ARGUMENTBAD;
    }
    const int slot = findUserSlot(type);
    if (slot < 0) {
        return DEVTYPE_INVALID;
    }
    // Type 0 returns the slot to the free ones that a later registration searches.
    g_DevTypeList[slot] = 0;
    delete g_DevFuncLists[slot];
    g_DevFuncLists[slot] = nullptr;
    return OK;
}
