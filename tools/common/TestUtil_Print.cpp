/*
 * Prints bytes, fingerprint records, menu lines, sizes and LUN details to stdout. printLunInfos
 * runs printLunInfo on each element, which prints just the fields whose bit is set in fieldFlags
 * and leaves attributes and sizes to helpers. print_buf and printDataSize write no newline, so
 * their callers end the line.
 */
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

// A menu line is 18 + 8 + 42 + 18 = 86 columns wide. kMenuRule is used as a precision, which can
// only shorten the rule strings in print_menuline, so a wider rule needs longer strings there as
// well.
constexpr int kMenuRule = 18;
constexpr int kMenuIndent = 8;
constexpr int kMenuTextField = 42;

// Bits of fieldFlags, tested one by one in printLunInfo.
enum : uint32_t {
    LUN_INDEX = 1u << 0,
    LUN_ATTRIBUTES = 1u << 1,
    LUN_START_SECTOR = 1u << 2,
    LUN_SECTOR_COUNT = 1u << 3,
    LUN_SECTOR_SIZE = 1u << 4,
};

void printLunAttributes(uint32_t attributes) {
    // The position in this table is the bit number, so the order matters: attributes 0x5 prints
    // CDROM and Security. Bits above 3 are ignored.
    static const char* const kNames[] = {"CDROM ", "Public ", "Security ", "Hide "};
    std::printf("\tLun Attribute: ");
    for (size_t bit = 0; bit < 4; ++bit) {
        if ((attributes & (1u << bit)) != 0) {
            std::printf("%s", kNames[bit]);
        }
    }
    std::printf("\n");
}

}  // namespace

COSAPI_RET print_buf(const uint8_t* data, size_t length) {
    if (data == nullptr || length == 0) {
        return cosret::ARGUMENTBAD;
    }
    for (size_t i = 0; i < length; ++i) {
        // Two digits for each byte without a separator: 0x0A and 0xFF print as 0AFF.
        std::printf("%02X", data[i]);
    }
    return cosret::OK;
}

void print_fp_list(const _COSAPI_FPRecord* records, size_t count) {
    if (records == nullptr) {
        return;
    }
    for (size_t j = 0; j < count; ++j) {
        std::printf("Finger %zd: ", j);
        // A record of another type, or one with empty data, shows only its number.
        if (records[j].type == COSAPI_FPRECORD_INDEX) {
            std::printf("Index: %zd\t", static_cast<size_t>(records[j].index));
        } else if (records[j].type == COSAPI_FPRECORD_DATA) {
            print_buf(records[j].data, records[j].length);
        }
        std::printf("\n");
    }
}

COSAPI_RET print_menuline(const char* text) {
    if (text == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // The text is padded on the right to 42 columns, which lines up the closing rules; a longer
    // text is not cut and pushes its rule outwards.
    std::printf("%.*s%*s%-*s%.*s\n", kMenuRule, "==================", kMenuIndent, "",
                kMenuTextField, text, kMenuRule, "==================");
    return cosret::OK;
}

int printDataSize(size_t bytes) {
    // Each limit is one below the unit: 1048576 prints as 1.000 MB, while 1048575 prints as
    // 1023.999 KB. The result is printf's own return value.
    if (bytes > 0x3FFFFFFF) {
        return std::printf("%.3lf GB", static_cast<double>(bytes) / (1u << 30));
    }
    if (bytes > 0xFFFFF) {
        return std::printf("%.3lf MB", static_cast<double>(bytes) / (1u << 20));
    }
    if (bytes < 1024) {
        return std::printf("%zd B", bytes);
    }
    return std::printf("%.3lf KB", static_cast<double>(bytes) / (1u << 10));
}

COSAPI_RET printLunInfo(const _COSAPI_LunInfo* info) {
    if (info == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const uint32_t present = info->fieldFlags;
    if ((present & LUN_INDEX) != 0) {
        std::printf("\tLun Index: %d\n", static_cast<int>(info->index));
    }
    if ((present & LUN_ATTRIBUTES) != 0) {
        printLunAttributes(info->attributes);
    }
    if ((present & LUN_START_SECTOR) != 0) {
        std::printf("\tStart Sector: %" PRIu64 "\n", info->startSector);
    }
    if ((present & LUN_SECTOR_COUNT) != 0) {
        std::printf("\tSector Count: %" PRIu64 "\n", info->sectorCount);
        std::printf("\tLun Size: ");
        printDataSize(info->sectorCount * info->sectorSize);
        std::printf("\n");
    }
    if ((present & LUN_SECTOR_SIZE) != 0) {
        std::printf("\tSector Size: %" PRIu64 "\n", info->sectorSize);
    }
    return cosret::OK;
}

COSAPI_RET printLunInfos(const _COSAPI_LunInfo* infos, size_t count) {
    if (infos == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    for (size_t j = 0; j < count; ++j) {
        std::printf("Lun %zd info: \n", j);
        const COSAPI_RET ret = printLunInfo(&infos[j]);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    return cosret::OK;
}

}  // namespace trftools
