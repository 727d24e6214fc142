/*
 * Gives a test its own directory tree and builds module APIs that work inside it. The constructor
 * derives the three storage roots from the temporary directory, and moduleApi passes them to each
 * API it makes, so several APIs from one object see the same files. The path helpers name the
 * files a test looks for with exists.
 */
#ifndef TESTS_UNIT_FPMODULE_HOSTMATCHTESTSUPPORT_H
#define TESTS_UNIT_FPMODULE_HOSTMATCHTESTSUPPORT_H

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "COSAPI/fpmodule/FPAPI_WBFMOHG3FPModule.h"
#include "tests/unit/service/service_test_files.h"

namespace fptest {

// The files of a host-matching module in a fresh directory, and the module API of the
// RA520 configuration with 16 images an enrolment over a transport.
struct HostMatchFiles {
    static constexpr uint64_t kEnrollCount = 16;
    static constexpr int kRawWidth = 64;
    static constexpr int kRawHeight = 80;

    HostMatchFiles() {
        roots.templates = dir.path() + "/templates/";
        roots.images = dir.path() + "/images/";
        roots.algorithm = dir.path() + "/alg/";
    }

    std::unique_ptr<FPAPI_WBFMOHG3FPModule> moduleApi(BaseAPIEx_WBFKey* transport) const {
        return std::make_unique<FPAPI_WBFMOHG3FPModule>(transport, "RA520", 19, kEnrollCount,
                                                        kRawWidth, kRawHeight, 0, 0, 57, 46, 1, 1,
                                                        0, roots);
    }
    // The number is padded to eight digits, so slot 7 gives "00000007". The name is appended
    // directly, which relies on the templates root ending in a slash.
    std::string slotFile(uint64_t slot) const {
        char name[32];
        snprintf(name, sizeof(name), "%08llu", static_cast<unsigned long long>(slot));
        return roots.templates + name;
    }
    // The directory carries the same configuration name that moduleApi passes.
    std::string decisionFile() const { return roots.algorithm + "/RA520/dec_data.bin"; }
    // Any failure of stat counts as absent, and a directory counts as present.
    static bool exists(const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0;
    }

    svctest::TempDir dir;
    MOHStorageRoots roots;
};

}  // namespace fptest

#endif
