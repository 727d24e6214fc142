/*
 * Initialises, copies and frees fingerprint records, and the enrol, verify and result structures
 * that embed them. A record's `type` decides ownership: only a data record has a buffer to delete,
 * so a record must be initialised before it goes to any function that may release its old
 * contents. The Init functions for empty and index records overwrite without freeing, while the
 * Free functions release first and then reset. Arrays are malloc blocks whose elements are
 * initialised one by one, and the matching Delete frees each element's contents before the block.
 */
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "COSAPI/COSAPI_Records.h"

namespace {

// A new buffer of `length` bytes, or null when memory is out.
unsigned char* newBuffer(uint64_t length) {
    // Checked before the cast, which would otherwise shorten the length: with a 32-bit size_t,
    // 4294967297 would become 1. A length of 0 still yields a non-null pointer, so null means
    // failure only.
    if (length > std::numeric_limits<size_t>::max()) {
        return nullptr;
    }
    return new (std::nothrow) unsigned char[static_cast<size_t>(length)];
}

// Leaves `type` and `data` as they were, so the caller must overwrite the record straight away or
// the buffer could be deleted twice.
void releaseData(_COSAPI_FPRecord* record) {
    if (record->type == COSAPI_FPRECORD_DATA) {
        delete[] record->data;
    }
}

void makeEmpty(_COSAPI_FPRecord* record) {
    record->type = COSAPI_FPRECORD_EMPTY;
    // `index` shares its storage with `data`, so this also wipes the old pointer. Any owned buffer
    // has to be released beforehand.
    record->index = 0;
    record->length = 0;
}

// Installs `buffer` as the record's data; the old data goes only now, so a source
// inside the record's own buffer stays readable until it has been copied.
void adoptData(_COSAPI_FPRecord* record, unsigned char* buffer, uint64_t length) {
    releaseData(record);
    record->type = COSAPI_FPRECORD_DATA;
    record->data = buffer;
    record->length = length;
}

// The arrays handed to callers come from malloc and go back with free.
template <typename T, typename Init>
COSAPI_RET newArray(unsigned long count, T** out, Init init) {
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Keeps the multiplication below from wrapping. With a 32-bit size_t and 24-byte elements the
    // limit is 178956970; one more would wrap to a request for just 8 bytes.
    if (count > std::numeric_limits<size_t>::max() / sizeof(T)) {
        *out = nullptr;
        return cosret::HOST_MEMORY;
    }
    // At least one element, so that an empty array is a real allocation too.
    T* array = static_cast<T*>(std::malloc(sizeof(T) * (count == 0 ? 1 : count)));
    *out = array;
    if (array == nullptr) {
        return cosret::HOST_MEMORY;
    }
    // malloc leaves the memory undefined, and the Free functions read `type` or `mode`, so each
    // element needs its Init before it can be released.
    for (unsigned long i = 0; i < count; ++i) {
        init(&array[i]);
    }
    return cosret::OK;
}

// `count` must be the one the array was created with: a smaller value leaks the buffers of the
// remaining elements, a larger one reads past the block. A null array is ignored.
template <typename T, typename Free>
void deleteArray(T* array, unsigned long count, Free release) {
    if (array == nullptr) {
        return;
    }
    for (unsigned long i = 0; i < count; ++i) {
        release(&array[i]);
    }
    std::free(array);
}

}  // namespace

extern "C" {

COSAPI_RET COSAPI_InitFPRecord(_COSAPI_FPRecord* record) {
    if (record == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    makeEmpty(record);
    return cosret::OK;
}

// Does not free an old data buffer, so call COSAPI_FreeFPRecord first on a record that may hold
// one. `length` is not set, as it has meaning only for data records.
COSAPI_RET COSAPI_InitFPRecord_Index(_COSAPI_FPRecord* record, unsigned long index) {
    if (record == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    record->type = COSAPI_FPRECORD_INDEX;
    record->index = index;
    return cosret::OK;
}

// The record must already be initialised, because adoptData looks at its old type. If memory runs
// out, the old contents stay intact.
COSAPI_RET COSAPI_InitFPRecord_Data(_COSAPI_FPRecord* record, const void* data,
                                    unsigned long length) {
    if (record == nullptr || data == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    unsigned char* buffer = newBuffer(length);
    if (buffer == nullptr) {
        return cosret::HOST_MEMORY;
    }
    std::memcpy(buffer, data, length);
    adoptData(record, buffer, length);
    return cosret::OK;
}

// The new bytes are uninitialised; the caller fills them through `data`. As with
// COSAPI_InitFPRecord_Data, the record must hold a valid type on entry.
COSAPI_RET COSAPI_InitFPRecord_Buffer(_COSAPI_FPRecord* record, unsigned long length) {
    if (record == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    unsigned char* buffer = newBuffer(length);
    if (buffer == nullptr) {
        return cosret::HOST_MEMORY;
    }
    adoptData(record, buffer, length);
    return cosret::OK;
}

COSAPI_RET COSAPI_FreeFPRecord(_COSAPI_FPRecord* record) {
    if (record == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    releaseData(record);
    makeEmpty(record);
    return cosret::OK;
}

// Makes a deep copy, so both records can be freed independently. `dst` must be initialised, since
// its old contents are released. Null arguments, inconsistent data or lack of memory leave `dst`
// unchanged.
COSAPI_RET COSAPI_CopyFPRecord(_COSAPI_FPRecord* dst, const _COSAPI_FPRecord* src) {
    if (dst == nullptr || src == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Read the source before `dst` is freed: the two may be the same record.
    const _COSAPI_FPRecord source = *src;
    if (source.type == COSAPI_FPRECORD_DATA) {
        if (source.data == nullptr && source.length != 0) {
            return cosret::ARGUMENTBAD;
        }
        unsigned char* buffer = newBuffer(source.length);
        if (buffer == nullptr) {
            return cosret::HOST_MEMORY;
        }
        if (source.length != 0) {
            std::memcpy(buffer, source.data, source.length);
        }
        adoptData(dst, buffer, source.length);
        return cosret::OK;
    }
    // Copying a record onto itself works because `source` still holds the index after this reset.
    // Any type other than data or index returns ARGUMENTBAD with `dst` already emptied, so an
    // empty source gives an empty `dst` together with that code.
    COSAPI_FreeFPRecord(dst);
    dst->type = source.type;
    if (source.type != COSAPI_FPRECORD_INDEX) {
        return cosret::ARGUMENTBAD;
    }
    dst->index = source.index;
    return cosret::OK;
}

COSAPI_RET COSAPI_NewFPRecord(unsigned long count, _COSAPI_FPRecord** out) {
    return newArray(count, out, COSAPI_InitFPRecord);
}

void COSAPI_DeleteFPRecord(_COSAPI_FPRecord* array, unsigned long count) {
    deleteArray(array, count, COSAPI_FreeFPRecord);
}

COSAPI_RET COSAPI_InitEnrollFPMessage(_COSAPI_EnrollFPMessage* message) {
    if (message == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    makeEmpty(&message->target);
    message->count = 0;
    message->firstFlag = 0;
    message->secondFlag = 0;
    message->thirdFlag = 0;
    return cosret::OK;
}

COSAPI_RET COSAPI_FreeEnrollFPMessage(_COSAPI_EnrollFPMessage* message) {
    if (message == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Has to come before the Init call, which would overwrite the type and pointer and so lose the
    // buffer.
    releaseData(&message->target);
    return COSAPI_InitEnrollFPMessage(message);
}

COSAPI_RET COSAPI_NewEnrollFPMessage(unsigned long count, _COSAPI_EnrollFPMessage** out) {
    return newArray(count, out, COSAPI_InitEnrollFPMessage);
}

void COSAPI_DeleteEnrollFPMessage(_COSAPI_EnrollFPMessage* array, unsigned long count) {
    deleteArray(array, count, COSAPI_FreeEnrollFPMessage);
}

COSAPI_RET COSAPI_InitVerifyFPMessage(_COSAPI_VerifyFPMessage* message) {
    if (message == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // All zero means mode 0, neither range nor list, and an empty start record, so freeing a fresh
    // message releases nothing.
    std::memset(message, 0, sizeof(*message));
    return cosret::OK;
}

COSAPI_RET COSAPI_FreeVerifyFPMessage(_COSAPI_VerifyFPMessage* message) {
    if (message == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // A list belongs to the caller; only the embedded start record is the message's.
    if (message->mode == COSAPI_VERIFY_RANGE) {
        releaseData(&message->start);
    }
    // For a list message this only forgets the pointer; the caller still has to free the list.
    return COSAPI_InitVerifyFPMessage(message);
}

COSAPI_RET COSAPI_NewVerifyFPMessage(unsigned long count, _COSAPI_VerifyFPMessage** out) {
    return newArray(count, out, COSAPI_InitVerifyFPMessage);
}

void COSAPI_DeleteVerifyFPMessage(_COSAPI_VerifyFPMessage* array, unsigned long count) {
    deleteArray(array, count, COSAPI_FreeVerifyFPMessage);
}

COSAPI_RET COSAPI_InitVerifyFPResult(_COSAPI_VerifyFPResult* result) {
    if (result == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    makeEmpty(&result->record);
    result->extraValue = 0;
    return cosret::OK;
}

// Afterwards the result is empty but usable, so the same element can be filled again or freed once
// more without harm.
COSAPI_RET COSAPI_FreeVerifyFPResult(_COSAPI_VerifyFPResult* result) {
    if (result == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    releaseData(&result->record);
    return COSAPI_InitVerifyFPResult(result);
}

COSAPI_RET COSAPI_NewVerifyFPResult(unsigned long count, _COSAPI_VerifyFPResult** out) {
    return newArray(count, out, COSAPI_InitVerifyFPResult);
}

void COSAPI_DeleteVerifyFPResult(_COSAPI_VerifyFPResult* array, unsigned long count) {
    deleteArray(array, count, COSAPI_FreeVerifyFPResult);
}
}
