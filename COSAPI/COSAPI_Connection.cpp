/*
 * Enumerates devices, opens and closes connections, and maps between COS types and device types.
 * Enumeration turns each device that the I/O layer reports into one element per COS type of its
 * device type; COSAPI_Connect takes such an element, opens the device and builds the
 * _COSAPIContext that the caller holds as a handle. The handle owns its COSInstance. A failed
 * connect and COSAPI_DisConnect both deal with workers and late replies first, while the device is
 * open, and free the instance last.
 */
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSAPI_Context.h"
#include "COSAPI/COSFactory.h"
#include "COSAPI/api/DevAPI.h"
#include "COSAPI/api/FPAPI.h"
#include "COSAPI/protocol/BaseAPIEx.h"

namespace {

// The most devices one enumeration can take in: this is the room announced to the I/O layer.
constexpr size_t kEnumRecords = 256;
// Room for the longest device-type list, with some to spare.
constexpr unsigned long kTypesPerRecord = 32;

// First pass: with a null list, cosTypesFromDevType reports only how many types there are. Two
// devices with 3 and 2 types give a total of 5. A device type that fails ends the count with its
// code.
COSAPI_RET countElements(const DeviceIoEnumElement* records, size_t found, unsigned long* total) {
    *total = 0;
    for (size_t i = 0; i < found; ++i) {
        unsigned long types = 0;
        COSAPI_RET ret = COSFactory::cosTypesFromDevType(records[i].devType, nullptr, &types);
        if (ret != cosret::OK) {
            return ret;
        }
        *total += types;
    }
    return cosret::OK;
}

// Second pass: `elements` must have room for the total from countElements, since nothing is
// checked here. `next` runs on across devices, so if the first device has 3 types, the second
// starts at elements[3].
COSAPI_RET listElements(const DeviceIoEnumElement* records, size_t found,
                        _COSAPI_ENUM_ELEMENT* elements) {
    unsigned long next = 0;
    for (size_t i = 0; i < found; ++i) {
        _COSAPI_COSTYPE types[kTypesPerRecord];
        // Set again for each record, because the call replaces the room with the number of types
        // found.
        unsigned long count = kTypesPerRecord;
        COSAPI_RET ret = COSFactory::cosTypesFromDevType(records[i].devType, types, &count);
        if (ret != cosret::OK) {
            return ret;
        }
        for (unsigned long t = 0; t < count; ++t, ++next) {
            elements[next].nCOSType = types[t];
            memcpy(elements[next].szDevName, records[i].name, sizeof(elements[next].szDevName));
        }
    }
    return cosret::OK;
}

}  // namespace

// With null `elements` the call only counts, and `*count` is not read. If 5 elements are found and
// `*count` is 4, the result is BUFFER_TOO_SMALL with `*count` set to 5 and `elements` untouched.
// Devices are enumerated anew on each call, so the number may change between the sizing call and
// the filling one.
COSAPI_RET COSAPI_EnumDevice(const _cosDeviceContext* ctx, _COSAPI_ENUM_ELEMENT* elements,
                             unsigned long* count) {
    if (count == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // The nothrow form turns a failed allocation into HOST_MEMORY, so no exception leaves through
    // the C interface.
    std::unique_ptr<DeviceIoEnumElement[]> records(new (std::nothrow)
                                                       DeviceIoEnumElement[kEnumRecords]);
    if (!records) {
        return cosret::HOST_MEMORY;
    }
    // Holds the room on the way in and the number of devices found on the way out.
    size_t found = kEnumRecords;
    DEVIO_RET io =
        DeviceIo_EnumDevice_Ex(const_cast<_cosDeviceContext*>(ctx), records.get(), &found);
    if (io != devio::OK) {
        return COSCommon_DeviceIoRetConvert(io);
    }
    unsigned long total = 0;
    COSAPI_RET ret = countElements(records.get(), found, &total);
    if (ret != cosret::OK) {
        return ret;
    }
    if (elements == nullptr || *count < total) {
        const bool onlyCounting = elements == nullptr;
        *count = total;
        return onlyCounting ? cosret::OK : cosret::BUFFER_TOO_SMALL;
    }
    // If this fails, some elements may already be filled, but `*count` keeps the caller's value.
    ret = listElements(records.get(), found, elements);
    if (ret == cosret::OK) {
        *count = total;
    }
    return ret;
}

// `*out` is written only at the end, so after a failure the caller's pointer is still what it was
// before the call; COSAPI_Connect relies on this to see null.
COSAPI_RET COSAPI_Inner_InitContext(_COSAPIContext** out, void* device, _COSAPI_COSTYPE type) {
    _COSAPIContext* context = static_cast<_COSAPIContext*>(calloc(1, sizeof(_COSAPIContext)));
    if (context == nullptr) {
        return cosret::HOST_MEMORY;
    }
    COSInstance* instance = nullptr;
    COSAPI_RET ret = COSFactory::getCOSInstance(device, type, &instance);
    if (ret != cosret::OK) {
        free(context);
        return ret;
    }
    context->device = device;
    context->instance = instance;
    context->cosType = type;
    *out = context;
    return cosret::OK;
}

// Does not close the context's device, so that has to be done beforehand, while the handle still
// exists.
COSAPI_RET COSAPI_Inner_FreeContext(_COSAPIContext* handle) {
    if (handle != nullptr) {
        COSFactory::releaseCOSInstance(handle->instance);
        free(handle);
    }
    return cosret::OK;
}

namespace {

// Before the device handle closes, on every road that frees a connection: the workers of
// an asynchronous family, which talk to the device on their own, end; then a reply that
// the transport gave up on is read away, which the next connection would take for the
// answer to its first command.
void releaseDevice(const _COSAPIContext* context) {
    // The context is null when a connect failed before its handle was built.
    if (context == nullptr || context->instance == nullptr) {
        return;
    }
    const COSInstance& instance = *context->instance;
    if (instance.m_fpAPI != nullptr) {
        instance.m_fpAPI->endWorkers();
    }
    if (instance.m_baseAPI != nullptr) {
        instance.m_baseAPI->readAwayLateReply(context->device);
    }
}

// Builds the handle over the device opened as `record` and readies the device for
// commands. What the link owes is kept with the device, as an earlier connection to it
// may have left a reply owed.
COSAPI_RET setUpConnection(const _COSAPI_ENUM_ELEMENT* element, const DeviceIoEnumElement& record,
                           const _cosDeviceContext* ctx, void* device, _COSAPIContext** out) {
    // From here on a failure leaves the finished handle in `*out`, and the caller has to undo it.
    COSAPI_RET ret = COSAPI_Inner_InitContext(out, device, element->nCOSType);
    if (ret != cosret::OK) {
        return ret;
    }
    // Comes before initdevice, so that a reply still owed from an earlier connection is known
    // before the device is readied.
    if ((*out)->instance->m_baseAPI != nullptr) {
        (*out)->instance->m_baseAPI->keepStepWithDevice(record.name);
    }
    DevAPI* dev = (*out)->instance->m_devAPI;
    if (dev == nullptr) {
        return cosret::NOT_SUPPORTED;
    }
    return dev->initdevice(device, ctx, reinterpret_cast<const unsigned char*>(element->szDevName),
                           sizeof(element->szDevName));
}

}  // namespace

COSAPI_RET COSAPI_Connect(const _COSAPI_ENUM_ELEMENT* element, const _cosDeviceContext* ctx,
                          void** handle) {
    if (element == nullptr || handle == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Zeroed, because the name copied below stops one byte short of its field and the last zero
    // serves as the terminator.
    DeviceIoEnumElement record{};
    COSAPI_RET ret = COSFactory::devTypeFromCOSType(element->nCOSType, &record.devType);
    if (ret != cosret::OK) {
        return ret;
    }
    // The I/O layer reads the name as text: it ends within its field.
    memcpy(record.name, element->szDevName, sizeof(record.name) - 1);
    _cosDeviceContext copy{};
    BaseAPIEx::init_cosctx(ctx, &copy);
    DeviceIoHandle* device = nullptr;
    DEVIO_RET io = DeviceIo_Connect_Ex(&record, &copy, &device);
    if (io != devio::OK) {
        return COSCommon_DeviceIoRetConvert(io);
    }
    _COSAPIContext* context = nullptr;
    ret = setUpConnection(element, record, &copy, device, &context);
    if (ret != cosret::OK) {
        // The order matters: reading away a late reply needs the open device and the live
        // instance, so closing comes next and freeing last.
        releaseDevice(context);
        DeviceIo_DisConnect_Ex(device, &copy);
        COSAPI_Inner_FreeContext(context);
        return ret;
    }
    *handle = context;
    return cosret::OK;
}

COSAPI_RET COSAPI_DisConnect(void* handle, const _cosDeviceContext* ctx) {
    if (handle == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    _COSAPIContext* context = static_cast<_COSAPIContext*>(handle);
    _cosDeviceContext copy{};
    BaseAPIEx::init_cosctx(ctx, &copy);
    releaseDevice(context);
    // Stays the result if there is no DevAPI object. Otherwise uninitdevice gives the result, and
    // the handle is freed below even if that is an error.
    COSAPI_RET ret = cosret::NOT_SUPPORTED;
    if (context->instance != nullptr && context->instance->m_devAPI != nullptr) {
        ret = context->instance->m_devAPI->uninitdevice(context->device, &copy);
    }
    COSAPI_Inner_FreeContext(context);
    return ret;
}

COSAPI_RET COSAPI_DevTypeFromCOSType(_COSAPI_COSTYPE type, _DEV_DEVTYPE* out) {
    return COSFactory::devTypeFromCOSType(type, out);
}

COSAPI_RET COSAPI_COSTypesFromDevType(_DEV_DEVTYPE type, _COSAPI_COSTYPE* list,
                                      unsigned long* count) {
    return COSFactory::cosTypesFromDevType(type, list, count);
}
