/*
 * Captures fingerprint frames from a module, prepares them, and runs the matching algorithm and
 * template store on the host. startCapture sends the start command, and captureImage reads a frame
 * into the buffer that preProcessImage then works in. init_algorithm starts the algorithm on
 * demand from 64 bytes of decision data on disk; uninit_algorithm stops it and writes them back
 * only when asked to. m_decisionData, m_algorithmStarted and m_enrollContext carry that state
 * between calls, and an abort or the destructor ends it without saving. Listing and deleting work
 * on the template store alone.
 */
#include "COSAPI/fpmodule/FPAPI_WBFMOHG3FPModule.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil_File.h"
#include "COSAPI/fpmodule/LocalStorage_BMP.h"
#include "COSAPI/fpmodule/LocalStorage_MOH.h"
#include "COSAPI/fpmodule/RoroRetConvert.h"
#include "algorithm/api/RoroAlgorithmAPI.h"
#include "algorithm/api/g3api_init.h"
#include "algorithm/weights/ml_weight_tables.h"

namespace {

constexpr unsigned char kCmdStartCapture = 0x20;
constexpr unsigned char kStartCaptureData = 0x01;
constexpr unsigned char kCmdReadImage = 0x21;
constexpr unsigned long kDecisionDataSize = 64;
// Comes last in decisionDataPath; writeDecisionData relies on that to strip it off again.
constexpr const char* kDecisionDataName = "dec_data.bin";

// What stands at the decision-data path when it gave no 64 bytes.
enum class DecisionFile { MISSING, UNUSABLE, UNREAD };

// A wrong size or kind, or a link that leads nowhere, stays unusable; a regular file that
// failed to open or read, or a path that cannot be looked at, may read at the next start.
DecisionFile decisionFileAt(const char* path, COSAPI_RET read) {
    // An OK read only gets here when the length was not 64, since readDecisionData returns earlier
    // otherwise. Both codes thus mean a wrong size, which another try would not cure.
    if (read == cosret::OK || read == cosret::BUFFER_TOO_SMALL) {
        return DecisionFile::UNUSABLE;
    }
    if (CommUtil_MayBeRegularFile(path)) {
        return DecisionFile::UNREAD;
    }
    struct stat info;
    // lstat looks at the link itself, so a dangling link counts as present and gives UNUSABLE;
    // stat would follow it, fail, and lead to MISSING.
    return lstat(path, &info) == 0 ? DecisionFile::UNUSABLE : DecisionFile::MISSING;
}

}  // namespace

// Wraps the transport in a WBFModuleLink and delegates to the constructor below, so the members
// are set up in one place.
FPAPI_WBFMOHG3FPModule::FPAPI_WBFMOHG3FPModule(BaseAPIEx_WBFKey* transport, const char* sensorName,
                                               uint32_t sensorId, uint64_t enrollCount,
                                               uint64_t rawWidth, uint64_t rawHeight,
                                               uint64_t cropWidth, uint64_t cropHeight,
                                               uint64_t scaledWidth, uint64_t scaledHeight,
                                               uint8_t rotate, uint8_t rescale, uint8_t crop,
                                               const MOHStorageRoots& roots)
    : FPAPI_WBFMOHG3FPModule(std::make_unique<WBFModuleLink>(transport), sensorName, sensorId,
                             enrollCount, rawWidth, rawHeight, cropWidth, cropHeight, scaledWidth,
                             scaledHeight, rotate, rescale, crop, roots) {}

// The three storage objects are raw pointers owned by this object and deleted in the destructor. A
// null sensor name becomes an empty string, as std::string cannot be built from null. The image
// root is joined without a separator, so it has to end in "/" for the two folders to lie below it.
FPAPI_WBFMOHG3FPModule::FPAPI_WBFMOHG3FPModule(
    std::unique_ptr<ModuleLink> link, const char* sensorName, uint32_t sensorId,
    uint64_t enrollCount, uint64_t rawWidth, uint64_t rawHeight, uint64_t cropWidth,
    uint64_t cropHeight, uint64_t scaledWidth, uint64_t scaledHeight, uint8_t rotate,
    uint8_t rescale, uint8_t crop, const MOHStorageRoots& roots)
    : WBFCaptureFPModule(std::move(link)),
      m_sensorName(sensorName != nullptr ? sensorName : ""),
      m_sensorId(sensorId),
      m_enrollCount(enrollCount),
      m_rawWidth(rawWidth),
      m_rawHeight(rawHeight),
      m_cropWidth(cropWidth),
      m_cropHeight(cropHeight),
      m_scaledWidth(scaledWidth),
      m_scaledHeight(scaledHeight),
      m_rotate(rotate),
      m_rescale(rescale),
      m_crop(crop),
      m_algorithmRoot(roots.algorithm),
      m_templates(new LocalStorage_MOH(roots.templates.c_str())),
      m_enrollImages(new LocalStorage_BMP((roots.images + "enroll/").c_str())),
      m_verifyImages(new LocalStorage_BMP((roots.images + "verify/").c_str())) {}

FPAPI_WBFMOHG3FPModule::~FPAPI_WBFMOHG3FPModule() {
    // Passing false means that destroying the object does not write the decision data file.
    uninit_algorithm(false);
    freeCandidates();
    delete m_templates;
    delete m_enrollImages;
    delete m_verifyImages;
}

// Frees what each record holds before clear drops the records; the loop takes references so that
// it acts on the stored records, not on copies. The list is empty afterwards, so a second call
// does nothing.
void FPAPI_WBFMOHG3FPModule::freeCandidates() {
    for (_COSAPI_FPRecord& candidate : m_candidates) {
        COSAPI_FreeFPRecord(&candidate);
    }
    m_candidates.clear();
}

// With root "r/" and sensor "s" this gives "r//s/dec_data.bin".
std::string FPAPI_WBFMOHG3FPModule::decisionDataPath() const {
    // The root ends in "/" and is joined with one more, as the files in the field are.
    return m_algorithmRoot + "/" + m_sensorName + "/" + kDecisionDataName;
}

// A file that is not 64 bytes of decision data is passed over as a missing one is: the
// algorithm then starts afresh, where refusing to start would end host matching for good.
// A larger file is never read. A file that is there but failed to read is kept for the
// next start: starting afresh now would have the next enrolment replace what was learned.
COSAPI_RET FPAPI_WBFMOHG3FPModule::readDecisionData() {
    const std::string path = decisionDataPath();
    // The clean-up runs once per object, at the first read, not before each one.
    if (!m_leftoversRemoved) {
        CommUtil_RemoveWriteLeftoversOf(path.c_str());
        m_leftoversRemoved = true;
    }
    // The buffer needs its full size before the read, as length tells readFile how much room there
    // is.
    m_decisionData.assign(kDecisionDataSize, 0);
    unsigned long length = kDecisionDataSize;
    const COSAPI_RET ret = LocalStorage::readFile(path.c_str(), m_decisionData.data(), &length);
    // OK alone is not enough: OK with a length of 40 goes on to be classed as UNUSABLE, and the
    // algorithm starts from zeros.
    if (ret == cosret::OK && length == kDecisionDataSize) {
        return cosret::OK;
    }
    const DecisionFile found = decisionFileAt(path.c_str(), ret);
    const char* reason = ret == cosret::OK ? "wrong size" : COSCommon_GetCOSReturnString(ret);
    if (found == DecisionFile::UNREAD) {
        // init_algorithm stops at the error returned below with m_algorithmStarted still false, so
        // its next call tries the read again.
        m_decisionData.clear();
        CommUtil_RecLog("COSAPI", 1, __FILE__, __func__, __LINE__,
                        "decision data %s not read (%s), kept; the algorithm does not start",
                        path.c_str(), reason);
        return cosret::UNKOWN;  // the file is there: a failed open is no FILE_NOT_FOUND
    }
    if (found == DecisionFile::UNUSABLE) {
        CommUtil_RecLog("COSAPI", 1, __FILE__, __func__, __LINE__,
                        "decision data %s unusable (%s), the algorithm starts without it",
                        path.c_str(), reason);
    }
    // Zeroed again because a short or failed read may have left part of a file in the buffer.
    m_decisionData.assign(kDecisionDataSize, 0);
    return cosret::OK;
}

// Cuts the file name off the path to get the directory, so "r//s/dec_data.bin" leaves "r//s/", and
// creates it before writing, since the file cannot be made in a directory that is not there.
COSAPI_RET FPAPI_WBFMOHG3FPModule::writeDecisionData() const {
    const std::string path = decisionDataPath();
    const std::string directory = path.substr(0, path.size() - std::strlen(kDecisionDataName));
    COSAPI_RET ret = LocalStorage::mkdirs(directory.c_str());
    if (ret != cosret::OK) {
        return ret;
    }
    return LocalStorage::writeFile(path.c_str(), m_decisionData.data(), m_decisionData.size());
}

// Can be called repeatedly: each part is started only if it is not running, so a later call can
// add the enrolment context to an algorithm started without it. A failure while starting leaves
// m_algorithmStarted false and the buffer empty; a failure of enroll_init leaves the algorithm
// running until uninit_algorithm.
COSAPI_RET FPAPI_WBFMOHG3FPModule::init_algorithm(bool withEnrollContext) {
    if (!m_algorithmStarted) {
        COSAPI_RET ret = readDecisionData();
        if (ret != cosret::OK) {
            return ret;
        }
        ret = roro_ret_convert(algorithm_initialization_by_sensor(
            m_decisionData.data(), static_cast<int>(m_decisionData.size()),
            static_cast<int>(m_sensorId), 0));
        if (ret != cosret::OK) {
            m_decisionData.clear();
            return ret;
        }
        // The size is given in bytes, hence the number of values times the size of an int32_t.
        ret = roro_ret_convert(g3api_load_table(G3_TABLE_IMAGE_MATCH_PREDICTOR,
                                                WGT_IMAGE_MATCH_PREDICT,
                                                WGT_IMAGE_MATCH_PREDICT_values * sizeof(int32_t)));
        if (ret != cosret::OK) {
            // Undone here, or the next start would find the algorithm still running.
            algorithm_uninitialization(m_decisionData.data(),
                                       static_cast<int>(m_decisionData.size()));
            m_decisionData.clear();
            return ret;
        }
        // Set only after both the start and the table load, as uninit_algorithm uses it to decide
        // whether there is an algorithm to stop.
        m_algorithmStarted = true;
    }
    if (withEnrollContext && m_enrollContext == nullptr) {
        m_enrollContext = enroll_init();
        if (m_enrollContext == nullptr) {
            return cosret::THIRD_LIB_INIT_FAIL;
        }
    }
    return cosret::OK;
}

// The order matters: the enrolment context goes before the algorithm, and the algorithm is stopped
// with the decision buffer in hand before that buffer is written. Clearing comes last, since a
// write after it would store an empty file. When the algorithm is not started, save has no effect.
void FPAPI_WBFMOHG3FPModule::uninit_algorithm(bool save) {
    if (m_enrollContext != nullptr) {
        enroll_uninit(m_enrollContext);
        m_enrollContext = nullptr;
    }
    if (!m_algorithmStarted) {
        return;
    }
    algorithm_uninitialization(m_decisionData.data(), static_cast<int>(m_decisionData.size()));
    const COSAPI_RET saved = save ? writeDecisionData() : cosret::OK;
    if (saved != cosret::OK) {
        // The enrolment stands; the algorithm starts from its previous decision data.
        CommUtil_RecLog("COSAPI", 1, __FILE__, __func__, __LINE__,
                        "decision data not written to %s (%s)", decisionDataPath().c_str(),
                        COSCommon_GetCOSReturnString(saved));
    }
    m_decisionData.clear();
    m_algorithmStarted = false;
}

// Sends the start command with its one data byte; only the status is passed on, the reply's data
// is dropped.
COSAPI_RET FPAPI_WBFMOHG3FPModule::startCapture(void* dev, const _cosDeviceContext* ctx) {
    CmdSet_SModule reply;
    return command(dev, ctx, kCmdStartCapture, &kStartCaptureData, 1, reply);
}

COSAPI_RET FPAPI_WBFMOHG3FPModule::captureImage(void* dev, const _cosDeviceContext* ctx,
                                                Image& image) {
    CmdSet_SModule reply;
    COSAPI_RET ret = limitedCommand(dev, ctx, kCaptureTimeout, kCmdReadImage, nullptr, 0, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // One byte per pixel. Of a longer reply only the first frameLength bytes are copied; a shorter
    // one is refused, as memcpy would read past its end.
    const uint64_t frameLength = m_rawWidth * m_rawHeight;
    if (reply.m_inData == nullptr || reply.m_inDataLen < frameLength) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // Room for every size the steps produce, the configured output included.
    image.assign(std::max(2 * frameLength, m_scaledWidth * m_scaledHeight), 0);
    // For a raw frame of 64 x 80 the buffer has 2 * 5120 = 10240 bytes, or 16384 if the scaled
    // size is 128 x 128. The bytes after the frame stay 0.
    std::memcpy(image.data(), reply.m_inData.get(), frameLength);
    return cosret::OK;
}

// Crops, rotates and rescales in that order, each step only if its flag is set. A step reads
// image, writes scratch and is copied back, so the next one finds its input in image again, while
// w and h follow the current size. A raw 100 x 80 cropped to 60 x 80 and rotated is 80 x 60 when
// the rescale sees it. The image has to come with the buffer size captureImage gives it, because
// scratch takes the same size.
COSAPI_RET FPAPI_WBFMOHG3FPModule::preProcessImage(bool enroll, Image& image) {
    uint64_t w = m_rawWidth;
    uint64_t h = m_rawHeight;
    Image scratch(image.size(), 0);
    // Stays UNKOWN when no step ran; it goes to the storage call, not to the caller.
    COSAPI_RET nameCode = cosret::UNKOWN;
    COSAPI_RET ret = cosret::OK;
    // A crop area larger than the frame is skipped, not treated as an error.
    if (m_crop != 0 && m_cropWidth <= w && m_cropHeight <= h) {
        ret = LocalStorage_BMP::crop_image(image.data(), scratch.data(), w, h, m_cropWidth,
                                           m_cropHeight);
        w = m_cropWidth;
        h = m_cropHeight;
        std::copy(scratch.begin(), scratch.begin() + w * h, image.begin());
        nameCode = cosret::OK;
    }
    if (ret == cosret::OK && m_rotate != 0) {
        ret = LocalStorage_BMP::rotateBmp(w, h, image.data(), scratch.data());
        // Rotation exchanges width and height; without the swap the rescale would take the rows at
        // the wrong length.
        std::swap(w, h);
        std::copy(scratch.begin(), scratch.begin() + w * h, image.begin());
        nameCode = cosret::OK;
    }
    if (ret == cosret::OK && m_rescale != 0) {
        ret = LocalStorage_BMP::resaleBmp(w, h, image.data(), m_scaledWidth, m_scaledHeight,
                                          scratch.data());
        std::copy(scratch.begin(), scratch.begin() + m_scaledWidth * m_scaledHeight, image.begin());
        nameCode = cosret::OK;
    }
    LocalStorage_BMP* storage = enroll ? m_enrollImages : m_verifyImages;
    // Runs after a failed step too, and its own result is dropped, so a storage problem does not
    // fail the capture; ret reports the image steps alone.
    storage->writeBmpWithRetString(nameCode, m_scaledWidth, m_scaledHeight, image.data(), true);
    return ret;
}

void FPAPI_WBFMOHG3FPModule::abortLimited(void* dev, const _cosDeviceContext* ctx) {
    // Builds a context with the capture timeout for the abort. The result of the abort is not
    // passed on, so callers cannot tell whether it worked.
    const _cosDeviceContext limited = BaseAPIEx::timedContext(ctx, kCaptureTimeout);
    abortFP(dev, &limited);
}

COSAPI_RET FPAPI_WBFMOHG3FPModule::abortFP(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    // The algorithm is stopped before the module is told, so the local state is ended even when
    // the abort command fails.
    uninit_algorithm(false);
    return sendAbort(dev, ctx);
}

COSAPI_RET FPAPI_WBFMOHG3FPModule::getFPList(void*, const _cosDeviceContext*,
                                             _COSAPI_FPRecord* records, unsigned long* count) {
    return m_templates->getRecordList(records, count);
}

COSAPI_RET FPAPI_WBFMOHG3FPModule::deleteFP(void*, const _cosDeviceContext*,
                                            const _COSAPI_FPRecord* records, unsigned long count) {
    // Given records are removed one by one, and a failure stops the loop with the earlier ones
    // already gone. A null pointer means all templates, and count is then ignored.
    if (records != nullptr) {
        for (unsigned long i = 0; i < count; ++i) {
            COSAPI_RET ret = m_templates->removeRecord(&records[i]);
            if (ret != cosret::OK) {
                return ret;
            }
        }
        return cosret::OK;
    }
    unsigned long stored = 0;
    // Null records ask for the number only; an empty store ends here with OK and nothing
    // allocated.
    COSAPI_RET ret = m_templates->getRecordList(nullptr, &stored);
    if (ret != cosret::OK || stored == 0) {
        return ret;
    }
    _COSAPI_FPRecord* all = nullptr;
    ret = COSAPI_NewFPRecord(stored, &all);
    if (ret != cosret::OK) {
        return ret;
    }
    // The next call may change stored, while the array has to be released with the number it was
    // allocated with.
    const unsigned long allocated = stored;
    ret = m_templates->getRecordList(all, &stored);
    // The condition carries ret, so a failure leaves the loop and still reaches the release of the
    // array.
    for (unsigned long i = 0; ret == cosret::OK && i < stored; ++i) {
        ret = m_templates->removeRecord(&all[i]);
    }
    COSAPI_DeleteFPRecord(all, allocated);
    return ret;
}
