#include <array>
#include <cstdint>

#include "algorithm/id/id_detect.h"
#include "algorithm/image/img_util.h"

namespace idsys {

namespace {

constexpr int kLevels = 256;
constexpr int kRunBytes = 8;

// The target's increments per level, as runs ending at the given level: equal
// weight on the dark and the bright levels and almost none on middle grey.
struct Run {
    int last;
    int32_t step;
};
constexpr Run kTargetRuns[] = {{6, 5},   {26, 6},  {33, 7},  {53, 6},  {64, 5},  {74, 4},  {85, 3},
                               {98, 2},  {120, 1}, {129, 0}, {151, 1}, {164, 2}, {175, 3}, {185, 4},
                               {196, 5}, {216, 6}, {223, 7}, {243, 6}, {254, 5}, {255, 4}};

constexpr std::array<int32_t, kLevels> targetCdf() {
    std::array<int32_t, kLevels> cdf{};
    int32_t sum = 0;
    int level = 0;
    for (const Run& run : kTargetRuns) {
        for (; level <= run.last; ++level) {
            sum += run.step;
            cdf[level] = sum;
        }
    }
    return cdf;
}

}  // namespace

constexpr std::array<int32_t, 256> default_hist_cdf = targetCdf();
static_assert(default_hist_cdf[255] == 1024, "the target ends at its scale");

int check_line_byte(const unsigned char* data, int count) {
    return data == nullptr ? -255 : img_util::check_line(data, count);
}

// Only the first eight bytes are read, whatever the caller's count.
int is_avail_block_byte(const unsigned char* data, int /*unused*/) {
    return check_line_byte(data, kRunBytes) > 10 ? 2 : 0;
}

// A run shorter than eight bytes is judged on the bytes it has.
int fill_hist_table_byte(const unsigned char* data, int count, int32_t* hist) {
    if (data == nullptr || hist == nullptr) {
        return -1;
    }
    return img_util::fill_hist_table(data, count, hist);
}

// The scaled running counts are 64-bit, so no pixel count can wrap them.
void hist_match_int(const int32_t* hist, int total, int count, const int32_t* target,
                    int32_t* map) {
    if (hist == nullptr || target == nullptr || map == nullptr || count == 0) {
        return;
    }
    int64_t running = 0;
    int from = 0;
    for (int j = 0; j < kLevels; ++j) {
        running += hist[j];
        const int64_t scaled = total * running / count;
        int level = from;
        while (level < kLevels && target[level] < scaled) {
            ++level;
        }
        if (level < kLevels) {
            map[j] = level;
            from = level;
        }
    }
}

}  // namespace idsys
