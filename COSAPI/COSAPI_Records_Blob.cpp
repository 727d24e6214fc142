/*
 * Manages owned byte strings (blobs) and the handshake and reconnect records built from them. A
 * New function allocates a zeroed record, lists its members with their source bytes, checks that
 * all are given, and lets buildRecord copy them in; the caller gets the record only when every
 * copy succeeded. The Free functions run the other way through freeRecord and freeBlobs, and null
 * the caller's pointer at the end. Blobs and records come from new and go back with delete, so
 * they must not be mixed with the malloc arrays of the fingerprint records.
 */
#include <cstring>
#include <initializer_list>
#include <new>

#include "COSAPI/COSAPI_Records.h"

namespace {

// One byte string of a handshake record: the blob it goes into and its source.
struct BlobSource {
    // Address of the field inside the record, so a blob created through it lands in the record
    // itself. The record must therefore outlive the source list. `data` is only borrowed until it
    // has been copied.
    _COSAPI_DATA_BLOB** member;
    const void* data;
    unsigned long length;
};

// All or nothing: a valid pointer with length 0 counts as missing. A 32-byte random with a key of
// length 0 gives false, and the host record is refused before any blob has been allocated.
bool allGiven(std::initializer_list<BlobSource> sources) {
    for (const BlobSource& s : sources) {
        if (s.data == nullptr || s.length == 0) {
            return false;
        }
    }
    return true;
}

// Frees the blobs in member order and stops with the code of the first that fails.
COSAPI_RET freeBlobs(std::initializer_list<_COSAPI_DATA_BLOB**> members) {
    for (_COSAPI_DATA_BLOB** member : members) {
        // Fails with ARGUMENTBAD on a null member. If the third blob is missing, the first two are
        // already freed and nulled, while those after it are untouched.
        COSAPI_RET ret = COSAPI_DataBlob_Free(member);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    return cosret::OK;
}

// Frees whatever a half-built record holds, so a failed build leaves nothing behind.
template <typename Record>
void discardRecord(Record* record, std::initializer_list<BlobSource> sources) {
    // Members not reached yet are still null because the New functions zero the record, and the
    // check skips them. The blobs have to go before the record, since `s.member` points into it.
    for (const BlobSource& s : sources) {
        if (*s.member != nullptr) {
            COSAPI_DataBlob_Free(s.member);
        }
    }
    delete record;
}

// Takes over `record`: on failure it is destroyed here and the caller must not touch it again.
// `out` is written only on success and must already have been checked for null. If the second of
// two copies runs out of memory, the first blob, the still empty second one and the record are all
// freed, and HOST_MEMORY is returned.
template <typename Record>
COSAPI_RET buildRecord(Record* record, std::initializer_list<BlobSource> sources, Record** out) {
    for (const BlobSource& s : sources) {
        COSAPI_RET ret = COSAPI_DataBlob_New(s.member);
        if (ret == cosret::OK) {
            ret = COSAPI_DataBlob_Set(*s.member, s.data, s.length);
        }
        if (ret != cosret::OK) {
            discardRecord(record, sources);
            return ret;
        }
    }
    *out = record;
    return cosret::OK;
}

// Releases a handshake record whose blobs `freeAll` frees; the record stays when a
// blob is missing, as the caller may still hold the rest.
template <typename Record, typename FreeAll>
COSAPI_RET freeRecord(Record** record, FreeAll freeAll) {
    if (record == nullptr || *record == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    COSAPI_RET ret = freeAll(*record);
    if (ret != cosret::OK) {
        return ret;
    }
    // The record has no destructor that would free its blobs, so this is reached only after
    // `freeAll` has released them. Nulling the pointer afterwards makes a repeated call return
    // ARGUMENTBAD instead of freeing twice.
    delete *record;
    *record = nullptr;
    return cosret::OK;
}

}  // namespace

extern "C" {

COSAPI_RET COSAPI_DataBlob_New(_COSAPI_DATA_BLOB** out) {
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // The braces zero the blob, giving null data and length 0, so a later Set or Free can delete
    // the old bytes without a special case.
    _COSAPI_DATA_BLOB* blob = new (std::nothrow) _COSAPI_DATA_BLOB{};
    if (blob == nullptr) {
        return cosret::HOST_MEMORY;
    }
    *out = blob;
    return cosret::OK;
}

// Replaces the contents with a copy. On any error the blob keeps its old bytes. Empty input is
// refused, so use COSAPI_DataBlob_Clear to empty a blob.
COSAPI_RET COSAPI_DataBlob_Set(_COSAPI_DATA_BLOB* blob, const void* data, unsigned long length) {
    if (blob == nullptr || data == nullptr || length == 0) {
        return cosret::ARGUMENTBAD;
    }
    unsigned char* bytes = new (std::nothrow) unsigned char[length];
    if (bytes == nullptr) {
        return cosret::HOST_MEMORY;
    }
    // Copy before the old bytes go: `data` may point into them.
    std::memcpy(bytes, data, length);
    delete[] blob->data;
    blob->data = bytes;
    blob->length = length;
    return cosret::OK;
}

// Takes the address of the pointer so that it can null it. Other copies of the same pointer are
// left dangling.
COSAPI_RET COSAPI_DataBlob_Free(_COSAPI_DATA_BLOB** blob) {
    if (blob == nullptr || *blob == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    delete[](*blob)->data;
    delete *blob;
    *blob = nullptr;
    return cosret::OK;
}

COSAPI_RET COSAPI_DataBlob_Clear(_COSAPI_DATA_BLOB* blob) {
    if (blob == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    delete[] blob->data;
    // Without this reset a later Set or Free would delete the same bytes again.
    blob->data = nullptr;
    blob->length = 0;
    return cosret::OK;
}

COSAPI_RET COSAPI_SDCP_Handshake_Host_New(const void* random, unsigned long randomLength,
                                          const void* key, unsigned long keyLength,
                                          _COSAPI_SDCP_Handshake_Host** out) {
    // Allocated before the arguments are checked because the source list needs the addresses of
    // its members. That is why the argument error below has to delete it.
    _COSAPI_SDCP_Handshake_Host* r = new (std::nothrow) _COSAPI_SDCP_Handshake_Host{};
    if (r == nullptr) {
        return cosret::HOST_MEMORY;
    }
    const auto sources = {BlobSource{&r->hostRandom, random, randomLength},
                          BlobSource{&r->hostPublicKey, key, keyLength}};
    if (out == nullptr || !allGiven(sources)) {
        delete r;
        return cosret::ARGUMENTBAD;
    }
    return buildRecord(r, sources, out);
}

COSAPI_RET COSAPI_SDCP_Handshake_Device_New(
    const void* nonce, unsigned long nonceLength, const void* modelCertificate,
    unsigned long modelCertificateLength, const void* firstCACertificate,
    unsigned long firstCACertificateLength, const void* secondCACertificate,
    unsigned long secondCACertificateLength, const void* devicePublicKey,
    unsigned long devicePublicKeyLength, const void* firmwarePublicKey,
    unsigned long firmwarePublicKeyLength, const void* firmwareHash,
    unsigned long firmwareHashLength, const void* modelSignature,
    unsigned long modelSignatureLength, const void* deviceSignature,
    unsigned long deviceSignatureLength, const void* mac, unsigned long macLength,
    _COSAPI_SDCP_Handshake_Device** out) {
    _COSAPI_SDCP_Handshake_Device* r = new (std::nothrow) _COSAPI_SDCP_Handshake_Device{};
    if (r == nullptr) {
        return cosret::HOST_MEMORY;
    }
    // All ten parts are mandatory. A member added to the struct needs an entry both here and in
    // COSAPI_SDCP_Handshake_Device_Free: left out here it stays null, left out there its blob
    // leaks.
    const auto sources = {
        BlobSource{&r->deviceNonce, nonce, nonceLength},
        BlobSource{&r->modelCertificate, modelCertificate, modelCertificateLength},
        BlobSource{&r->firstCACertificate, firstCACertificate, firstCACertificateLength},
        BlobSource{&r->secondCACertificate, secondCACertificate, secondCACertificateLength},
        BlobSource{&r->devicePublicKey, devicePublicKey, devicePublicKeyLength},
        BlobSource{&r->firmwarePublicKey, firmwarePublicKey, firmwarePublicKeyLength},
        BlobSource{&r->firmwareHash, firmwareHash, firmwareHashLength},
        BlobSource{&r->modelSignature, modelSignature, modelSignatureLength},
        BlobSource{&r->deviceSignature, deviceSignature, deviceSignatureLength},
        BlobSource{&r->mac, mac, macLength}};
    if (out == nullptr || !allGiven(sources)) {
        delete r;
        return cosret::ARGUMENTBAD;
    }
    return buildRecord(r, sources, out);
}

COSAPI_RET COSAPI_SDCP_Reconnect_Host_New(const void* data, unsigned long length,
                                          _COSAPI_SDCP_Reconnect_Host** out) {
    _COSAPI_SDCP_Reconnect_Host* r = new (std::nothrow) _COSAPI_SDCP_Reconnect_Host{};
    if (r == nullptr) {
        return cosret::HOST_MEMORY;
    }
    // A one-element list still goes through the shared helpers, so the reconnect records follow
    // the same rules on empty input and failed copies as the handshake ones.
    const auto sources = {BlobSource{&r->reconnectData, data, length}};
    if (out == nullptr || !allGiven(sources)) {
        delete r;
        return cosret::ARGUMENTBAD;
    }
    return buildRecord(r, sources, out);
}

COSAPI_RET COSAPI_SDCP_Reconnect_Device_New(const void* data, unsigned long length,
                                            _COSAPI_SDCP_Reconnect_Device** out) {
    _COSAPI_SDCP_Reconnect_Device* r = new (std::nothrow) _COSAPI_SDCP_Reconnect_Device{};
    if (r == nullptr) {
        return cosret::HOST_MEMORY;
    }
    const auto sources = {BlobSource{&r->reconnectAnswer, data, length}};
    if (out == nullptr || !allGiven(sources)) {
        delete r;
        return cosret::ARGUMENTBAD;
    }
    return buildRecord(r, sources, out);
}

COSAPI_RET COSAPI_SDCP_Handshake_Host_Free(_COSAPI_SDCP_Handshake_Host** record) {
    return freeRecord(record, [](_COSAPI_SDCP_Handshake_Host* r) {
        return freeBlobs({&r->hostRandom, &r->hostPublicKey});
    });
}

COSAPI_RET COSAPI_SDCP_Handshake_Device_Free(_COSAPI_SDCP_Handshake_Device** record) {
    return freeRecord(record, [](_COSAPI_SDCP_Handshake_Device* r) {
        return freeBlobs({&r->deviceNonce, &r->modelCertificate, &r->firstCACertificate,
                          &r->secondCACertificate, &r->devicePublicKey, &r->firmwarePublicKey,
                          &r->firmwareHash, &r->modelSignature, &r->deviceSignature, &r->mac});
    });
}

COSAPI_RET COSAPI_SDCP_Reconnect_Host_Free(_COSAPI_SDCP_Reconnect_Host** record) {
    return freeRecord(
        record, [](_COSAPI_SDCP_Reconnect_Host* r) { return freeBlobs({&r->reconnectData}); });
}

COSAPI_RET COSAPI_SDCP_Reconnect_Device_Free(_COSAPI_SDCP_Reconnect_Device** record) {
    return freeRecord(
        record, [](_COSAPI_SDCP_Reconnect_Device* r) { return freeBlobs({&r->reconnectAnswer}); });
}
}
