/*
 * Turns an enroll environment into one flat record and rebuilds it from there. Writing runs the
 * same put functions twice over a Sink, once to count the bytes and once to fill a buffer of
 * exactly that size, so both passes must take the same branches. Reading runs the matching read
 * functions in the same order over a shared cursor and stops at the first error. Most parts open
 * with a length or marker in which 0 means absent. The rebuilt environment is assembled apart and
 * handed to the caller only when the whole record was read.
 */
#include "algorithm/match/g3_compress_environment.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/match/qm_lib.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_bytes.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr unsigned char kMark = 'R';
constexpr int kHeadZeros = 5;
// Zero bytes behind the template record; they are included in the length stored before it.
constexpr int kTemplateTail = 8;
constexpr uint32_t kMaxEntry = 0xFFFF;
constexpr int kMarkerViews = 0x1FFF;

// Counts the bytes of a record, or writes them when it has a buffer. A write
// past the buffer marks the sink bad and writes nothing more.
class Sink {
  public:
    // A default Sink counts; one given a buffer writes.
    Sink() = default;
    Sink(unsigned char* data, size_t capacity) : writer_(data, capacity), counting_(false) {}
    // Room for n bytes: null while counting or once bad.
    unsigned char* reserve(size_t n) {
        // The null result makes the helpers below skip their copy while the size still grows, so
        // the put functions need no separate code for counting.
        if (counting_) {
            counted_ += n;
            return nullptr;
        }
        // Once bad, at stays null and bad_ is set again, so a later, smaller write cannot slip
        // into the space left and shift the record.
        unsigned char* at = bad_ ? nullptr : writer_.reserve(n);
        bad_ = at == nullptr;
        return at;
    }
    void bytes(const void* from, size_t n) {
        unsigned char* at = reserve(n);
        if (at != nullptr && n != 0) {
            std::memcpy(at, from, n);
        }
    }
    void zeros(size_t n) {
        unsigned char* at = reserve(n);
        if (at != nullptr) {
            std::memset(at, 0, n);
        }
    }
    // Keeps only the low 16 bits of v; a caller whose value may be larger has to check or cut it
    // first.
    void u16(uint32_t v) {
        unsigned char* at = reserve(2);
        if (at != nullptr) {
            G3ByteWriter(at, 2).u16(static_cast<uint16_t>(v));
        }
    }
    void u32(uint32_t v) {
        unsigned char* at = reserve(4);
        if (at != nullptr) {
            G3ByteWriter(at, 4).u32(v);
        }
    }
    bool counting() const { return counting_; }
    bool ok() const { return !bad_; }
    // Both passes report through this, which lets the caller compare the bytes written with the
    // bytes counted.
    size_t size() const { return counting_ ? counted_ : writer_.written(); }

  private:
    G3ByteWriter writer_{nullptr, 0};
    bool counting_ = true;
    size_t counted_ = 0;
    bool bad_ = false;
};

// A marker that its 16-bit cut would make 0 is stored as 1, so a reader still
// finds the part.
uint32_t marker(uint64_t value) {
    // 64000 stays 64000, while 65536 and 262144 both cut to 0 and so become 1.
    const auto cut = static_cast<uint32_t>(value & kMaxEntry);
    return cut != 0 ? cut : 1;
}

// ---- Writing ----

int putSet(Sink& s, const g3_features* set, const g3_option* o) {
    // A length of 0 stands for an absent set and is followed by no bytes.
    if (set == nullptr) {
        s.u16(0);
        return G3_OK;
    }
    const int length = estimate_feature_length(set, o);
    // A length of 0 would read back as an absent set, and one above 65535 would lose its high
    // bits: 70000 would be stored as 4464 and the reader would go on in the middle of the set.
    if (length <= 0 || static_cast<uint32_t>(length) > kMaxEntry) {
        return G3_ERR_FORMAT;
    }
    s.u16(static_cast<uint32_t>(length));
    unsigned char* at = s.reserve(static_cast<size_t>(length));
    // The length is already in the record, so a set that comes out at another size than estimated
    // fails the whole write.
    if (at != nullptr && g3_compress_feature_to_buffer(set, at, length, o) != length) {
        return G3_ERR_FORMAT;
    }
    return G3_OK;
}

// A list that is present stores its n entries, null ones included, so a set keeps its index. A
// null list is a single count of 0.
int putSets(Sink& s, g3_features* const* sets, int n, const g3_option* o) {
    s.u16(sets != nullptr ? static_cast<uint32_t>(n) : 0);
    int result = G3_OK;
    for (int i = 0; sets != nullptr && result == G3_OK && i < n; ++i) {
        result = putSet(s, sets[i], o);
    }
    return result;
}

// Takes 1 + 2 * 2 + 8 * 4 + 5 = 42 bytes. The order of the eight words must match the fields array
// in readHead.
void putHead(Sink& s, const g3_enroll_environment* env) {
    s.bytes(&kMark, 1);
    s.u16(env->head_words[0]);
    s.u16(env->head_words[1]);
    for (int32_t word :
         {env->view_count, env->image_width, env->image_height, env->capacity, env->enroll_area,
          env->carried_word, env->image_count, env->second_count}) {
        s.u32(static_cast<uint32_t>(word));
    }
    s.zeros(kHeadZeros);
}

// Both sizes follow from the capacity: with 10, used takes 10 bytes and cross 100. The cross
// matrix is copied row by row through its row pointers.
void putMatrices(Sink& s, const g3_enroll_environment* env) {
    const int n = env->capacity;
    s.u16(env->used != nullptr ? static_cast<uint32_t>(n) : 0);
    if (env->used != nullptr) {
        s.bytes(env->used, static_cast<size_t>(n));
    }
    s.u16(env->cross != nullptr ? static_cast<uint32_t>(n * n) : 0);
    for (int row = 0; env->cross != nullptr && row < n; ++row) {
        s.bytes(env->cross[row], static_cast<size_t>(n));
    }
}

// A view's record keeps only its valid points, so its counter cell keeps the
// bytes of those points, in the same order.
void putCounterCell(Sink& s, const g3_features* view, const void* cell) {
    // Without a view there is no point count to go by, so the cell is stored as absent even if it
    // has bytes.
    const int valid = view != nullptr && cell != nullptr ? valid_feature_count(view) : 0;
    s.u16(valid > 0 ? static_cast<uint32_t>(valid) : 0);
    const auto* bytes = static_cast<const unsigned char*>(cell);
    // With point angles 5, -1 and 9 the length is 2 and bytes 0 and 2 of the cell follow. The test
    // must pick as many points as valid_feature_count counted, or the length would not match the
    // bytes.
    for (int i = 0; valid > 0 && i < view->point_count; ++i) {
        if (view->points[i].angle >= 0) {
            s.bytes(&bytes[i], 1);
        }
    }
}

void putCounters(Sink& s, const g3_enroll_environment* env) {
    const int n = env->capacity;
    // The reader only asks whether this value is zero; the cells that follow run over view_count,
    // not capacity.
    s.u16(env->counters != nullptr ? marker(static_cast<uint64_t>(n) * n * n) : 0);
    for (int i = 0; env->counters != nullptr && i < env->view_count; ++i) {
        for (int j = 0; j < env->view_count; ++j) {
            // The column j selects the view whose points the cell's bytes belong to; readCounters
            // pairs them the same way.
            putCounterCell(s, env->views != nullptr ? env->views[j] : nullptr, env->counters[i][j]);
        }
    }
}

int putImages(Sink& s, const g3_enroll_environment* env) {
    // Multiplied in 64 bits, so large dimensions cannot overflow before the limit is tested.
    const int64_t pixels = static_cast<int64_t>(env->image_width) * env->image_height;
    // No count is written here, as the reader takes image_count from the head.
    for (int k = 0; k < env->image_count; ++k) {
        unsigned char** image = env->images != nullptr ? env->images[k] : nullptr;
        if (image == nullptr) {
            s.u16(0);
            continue;
        }
        // The size must fit the 16-bit length: 256 x 255 = 65280 pixels pass, 256 x 256 = 65536 do
        // not.
        if (env->image_width <= 0 || env->image_height <= 0 || pixels > kMaxEntry) {
            return G3_ERR_FORMAT;
        }
        s.u16(static_cast<uint32_t>(pixels));
        // The pixels are copied in one run from the first row, so the rows of an image must lie
        // one after another in memory.
        s.bytes(image[0], static_cast<size_t>(pixels));
    }
    return G3_OK;
}

// A template whose record would keep none of its views could not be read back:
// it is stored as absent.
bool storesViews(const g3_enroll_feature* ef, const g3_option* o) {
    uint16_t kept = 0;
    return ef != nullptr &&
           estimate_enroll_feature_length(ef, &kept, o->min_match_points, o) >= 0 && kept > 0;
}

int putTemplate(Sink& s, const g3_enroll_environment* env, const g3_option* o) {
    if (!storesViews(env->result, o)) {
        s.u32(0);
        return G3_OK;
    }
    unsigned char* record = nullptr;
    int length = 0;
    // While counting, no output is asked for, so only the length is worked out and nothing is
    // allocated. The writing pass gets a temporary record that is copied and freed here.
    if (g3_compress_enroll_feature(env->result, s.counting() ? nullptr : &record, &length, o) !=
        G3_OK) {
        return G3_ERR_FORMAT;
    }
    // The stored length covers the zero tail as well: a template of 1000 bytes is announced as
    // 1008.
    s.u32(static_cast<uint32_t>(length + kTemplateTail));
    if (record != nullptr) {
        s.bytes(record, static_cast<size_t>(length));
        KSFree(record);
    } else {
        // Reached in the counting pass, where this only adds the length to the size.
        s.reserve(static_cast<size_t>(length));
    }
    s.zeros(kTemplateTail);
    return G3_OK;
}

// The point arrays' addresses are not stored: they mean nothing once read back.
void putDetail(Sink& s, const g3_match_detail* d) {
    // The fields after this length add up to 4 + 12 + 4 + 2 + 2 + 2 + 22 + 2 + 2 + 4 = 56 bytes.
    // That sum must equal the length, because the reader steps to the next cell by it, and
    // detailFrom must follow the same order.
    s.u16(G3_ENVIRONMENT_DETAIL_SIZE);
    s.u32(static_cast<uint32_t>(d->pair_count));
    s.zeros(12);
    s.u32(d->score);
    s.u16(static_cast<uint16_t>(d->rotation));
    s.u16(static_cast<uint16_t>(d->offset_x));
    s.u16(static_cast<uint16_t>(d->offset_y));
    s.zeros(22);
    s.u16(static_cast<uint16_t>(d->reused_score));
    s.u16(static_cast<uint16_t>(d->reused_pairs));
    s.u32(d->adjusted_score);
}

void putDetails(Sink& s, const g3_enroll_environment* env) {
    const uint64_t views = static_cast<uint64_t>(env->view_count);
    const bool present = env->details != nullptr && views > 0;
    // Three views give 9 cells, hence 9 * 56 = 504. Only zero or not zero matters to the reader.
    // With no views the part is stored as absent.
    s.u16(present ? marker(((views * views) & kMarkerViews) * G3_ENVIRONMENT_DETAIL_SIZE) : 0);
    for (int i = 0; present && i < env->view_count; ++i) {
        for (int j = 0; j < env->view_count; ++j) {
            const auto* d = static_cast<const g3_match_detail*>(env->details[i][j]);
            if (d != nullptr) {
                putDetail(s, d);
            } else {
                s.u16(0);
            }
        }
    }
}

// The order of the parts is the record format and must match readEnvironment. The views have to
// precede the counters, since the reader checks a counter cell against the view it belongs to.
int putEnvironment(Sink& s, const g3_enroll_environment* env, const g3_option* o) {
    putHead(s, env);
    putMatrices(s, env);
    int result = putSets(s, env->views, env->capacity, o);
    if (result == G3_OK) {
        putCounters(s, env);
        result = putImages(s, env);
    }
    result = result == G3_OK ? putSet(s, env->last, o) : result;
    result = result == G3_OK ? putSets(s, env->second, env->capacity, o) : result;
    if (result == G3_OK) {
        s.u16(env->spare != nullptr ? sizeof(qm_features) : 0);
        if (env->spare != nullptr) {
            // The block is copied as it lies in memory, so its layout is part of the format; a
            // reader with another sizeof(qm_features) refuses the record.
            s.bytes(env->spare, sizeof(qm_features));
        }
        result = putTemplate(s, env, o);
    }
    if (result == G3_OK) {
        putDetails(s, env);
    }
    // The put functions do not check the sink themselves, so running out of buffer is noticed only
    // here.
    return result == G3_OK && !s.ok() ? G3_ERR_FORMAT : result;
}

// Guards both directions: the three counts are loop limits over arrays of capacity entries. With a
// capacity of 10, a count of 10 passes while 11 or -1 is refused.
bool holdable(const g3_enroll_environment* env) {
    const int n = env->capacity;
    auto within = [n](int32_t v) { return v >= 0 && v <= n; };
    return n >= 1 && n <= G3_ENVIRONMENT_MAX_CAPACITY && within(env->view_count) &&
           within(env->image_count) && within(env->second_count);
}

// ---- Reading ----

struct Reader {
    // The single cursor over the record: a read moves it on, so the readers depend on being called
    // in the order of the parts.
    G3ByteReader bytes;
    const g3_option* option;
    g3_enroll_environment* env;

    bool u16(uint32_t& v) {
        uint16_t value = 0;
        const bool read = bytes.u16(value);
        v = value;
        return read;
    }
    // A 16-bit length and that many bytes; null when the record ends first.
    const unsigned char* entry(uint32_t& length) {
        // Callers rely on the difference between an absent entry, which is a pointer with length
        // 0, and a record that ends early, which is null.
        return u16(length) ? bytes.take(length) : nullptr;
    }
    // An entry that is absent (length 0; at becomes null) or exactly size bytes;
    // false for any other.
    bool exactEntry(size_t size, const unsigned char*& at) {
        uint32_t length = 0;
        at = entry(length);
        // An absent entry is accepted whatever size was asked for, so the caller must look at the
        // pointer before it copies.
        if (at != nullptr && length == 0) {
            at = nullptr;
            return true;
        }
        return at != nullptr && length == size;
    }
};

template <typename T>
T* newList(int n) {
    // Absent entries are skipped without writing their slot, so the slots have to start out null.
    return static_cast<T*>(KSCAlloc(static_cast<size_t>(n), sizeof(T)));
}

int readHead(Reader& r) {
    g3_enroll_environment* env = r.env;
    uint8_t mark = 0;
    uint16_t words[2] = {};
    uint32_t v[8] = {};
    // The chain stops at the first failed read, so one test after the loop covers the whole head.
    bool read = r.bytes.u8(mark) && r.bytes.u16(words[0]) && r.bytes.u16(words[1]);
    for (uint32_t& value : v) {
        read = read && r.bytes.u32(value);
    }
    if (!read || mark != kMark || r.bytes.take(kHeadZeros) == nullptr) {
        return G3_ERR_FORMAT;
    }
    env->head_words[0] = words[0];
    env->head_words[1] = words[1];
    // Same order as the words in putHead.
    int32_t* fields[] = {&env->view_count,  &env->image_width, &env->image_height,
                         &env->capacity,    &env->enroll_area, &env->carried_word,
                         &env->image_count, &env->second_count};
    for (size_t i = 0; i < 8; ++i) {
        *fields[i] = static_cast<int32_t>(v[i]);
    }
    // The fields are set before they are checked, so after a refusal built may hold a bad
    // capacity; the failure path of g3_decompress_enroll_environment deals with that. Later
    // readers may rely on the limits checked here.
    return holdable(env) ? G3_OK : G3_ERR_FORMAT;
}

int readMatrices(Reader& r) {
    g3_enroll_environment* env = r.env;
    const int n = env->capacity;
    const unsigned char* used = nullptr;
    if (!r.exactEntry(static_cast<size_t>(n), used)) {
        return G3_ERR_FORMAT;
    }
    if (used != nullptr) {
        // Stored in env at once, so that a later failure releases it with the rest of the
        // environment.
        if ((env->used = newList<uint8_t>(n)) == nullptr) {
            return G3_ERR_NO_MEMORY;
        }
        std::memcpy(env->used, used, static_cast<size_t>(n));
    }
    const unsigned char* cross = nullptr;
    if (!r.exactEntry(static_cast<size_t>(n) * n, cross)) {
        return G3_ERR_FORMAT;
    }
    if (cross == nullptr) {
        return G3_OK;
    }
    if ((env->cross = G3AllocByteImage(n, n)) == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    for (int row = 0; row < n; ++row) {
        // The record holds the rows back to back: with n = 10, row 2 starts at byte 20.
        std::memcpy(env->cross[row], cross + static_cast<size_t>(row) * n, static_cast<size_t>(n));
    }
    return G3_OK;
}

int readSet(Reader& r, g3_features** out) {
    uint32_t length = 0;
    const unsigned char* at = r.entry(length);
    if (at == nullptr) {
        return G3_ERR_FORMAT;
    }
    // An absent set leaves out as it was, which is null for the slots of a new environment.
    if (length == 0) {
        return G3_OK;
    }
    // The cursor has already passed the whole entry, so the next part starts in the right place
    // however many bytes the set used. The byte count is turned into G3_OK, as the callers compare
    // with that.
    const int read = g3_decompress_feature(out, at, static_cast<int>(length), r.option);
    return read < 0 ? read : G3_OK;
}

// A list of sets, N entries when present.
int readSets(Reader& r, g3_features*** list) {
    const int n = r.env->capacity;
    uint32_t count = 0;
    if (!r.u16(count)) {
        return G3_ERR_FORMAT;
    }
    if (count == 0) {
        return G3_OK;
    }
    // A list is either absent or has exactly capacity entries, because the code that uses or frees
    // it goes by the capacity.
    if (count != static_cast<uint32_t>(n)) {
        return G3_ERR_FORMAT;
    }
    // The list belongs to env before its first set is read, so a failure halfway frees the sets
    // read so far.
    if ((*list = newList<g3_features*>(n)) == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    int result = G3_OK;
    for (int i = 0; result == G3_OK && i < n; ++i) {
        result = readSet(r, &(*list)[i]);
    }
    return result;
}

// A matrix of view x view cells, each a 16-bit length and its bytes, read into
// a new matrix by `cell` (length, bytes, row, column).
template <typename Cell>
int readCells(Reader& r, void**** matrix, Cell cell) {
    g3_enroll_environment* env = r.env;
    uint32_t present = 0;
    if (!r.u16(present)) {
        return G3_ERR_FORMAT;
    }
    if (present == 0) {
        return G3_OK;
    }
    // Allocated for the full capacity although only the first view_count rows and columns are in
    // the record; the other cells stay as allocated.
    if ((*matrix = alloc_2d_ptr(env->capacity, env->capacity)) == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    int result = G3_OK;
    for (int i = 0; result == G3_OK && i < env->view_count; ++i) {
        for (int j = 0; result == G3_OK && j < env->view_count; ++j) {
            uint32_t length = 0;
            const unsigned char* at = r.entry(length);
            result = at == nullptr ? G3_ERR_FORMAT : cell(length, at, i, j);
        }
    }
    return result;
}

// A cell must hold a byte for every point of its view: the merge reads as many.
int readCounters(Reader& r) {
    g3_enroll_environment* env = r.env;
    return readCells(r, &env->counters,
                     [env](uint32_t length, const unsigned char* at, int i, int j) -> int {
                         const g3_features* view = env->views != nullptr ? env->views[j] : nullptr;
                         // Without its view the bytes cannot be checked against a point count, so
                         // they are dropped and the cell stays empty; the cursor has already moved
                         // past them.
                         if (view == nullptr || length == 0) {
                             return G3_OK;
                         }
                         // The view was read from a record holding only valid points, so its
                         // point_count equals the number putCounterCell wrote: 2 in the example
                         // given there.
                         if (length != static_cast<uint32_t>(view->point_count)) {
                             return G3_ERR_FORMAT;
                         }
                         if ((env->counters[i][j] = KSAlloc(length)) == nullptr) {
                             return G3_ERR_NO_MEMORY;
                         }
                         std::memcpy(env->counters[i][j], at, length);
                         return G3_OK;
                     });
}

int readImages(Reader& r) {
    g3_enroll_environment* env = r.env;
    // Without a size only absent images can be read.
    const bool sized = env->image_width > 0 && env->image_height > 0;
    // Stays 0 without a usable size; exactEntry then accepts absent images and refuses an entry
    // that has bytes.
    const size_t pixels =
        sized ? static_cast<size_t>(env->image_width) * static_cast<size_t>(env->image_height) : 0;
    // The images list has capacity slots and readHead has limited image_count to that number.
    for (int k = 0; k < env->image_count; ++k) {
        const unsigned char* at = nullptr;
        if (!r.exactEntry(pixels, at)) {
            return G3_ERR_FORMAT;
        }
        if (at == nullptr) {
            continue;
        }
        env->images[k] = G3AllocByteImage(env->image_width, env->image_height);
        if (env->images[k] == nullptr) {
            return G3_ERR_NO_MEMORY;
        }
        // One copy fills the whole image, as its rows are taken to lie one after another from the
        // first row on.
        std::memcpy(env->images[k][0], at, pixels);
    }
    return G3_OK;
}

int readSwipeBlock(Reader& r) {
    const unsigned char* at = nullptr;
    if (!r.exactEntry(sizeof(qm_features), at)) {
        return G3_ERR_FORMAT;
    }
    if (at == nullptr) {
        return G3_OK;
    }
    // The block is copied out because the record belongs to the caller and may be gone before the
    // environment is.
    if ((r.env->spare = KSAlloc(sizeof(qm_features))) == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    std::memcpy(r.env->spare, at, sizeof(qm_features));
    return G3_OK;
}

int readTemplate(Reader& r) {
    uint32_t length = 0;
    if (!r.bytes.u32(length)) {
        return G3_ERR_FORMAT;
    }
    if (length == 0) {
        return G3_OK;
    }
    const unsigned char* at = r.bytes.take(length);
    // The length must at least cover the zero tail, or the subtraction below would wrap around.
    if (length < kTemplateTail || at == nullptr) {
        return G3_ERR_FORMAT;
    }
    // g3_decompress_enroll_feature writes into slots that must already exist, and the number of
    // views is known only inside it, so room for the largest stored count is made first.
    if ((r.env->result = g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS)) == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // The tail is cut off again, so 1008 stored bytes hand 1000 to the template reader.
    const int read = g3_decompress_enroll_feature(
        r.env->result, at, static_cast<int>(length - kTemplateTail), r.option);
    return read < 0 ? read : G3_OK;
}

g3_match_detail* detailFrom(const unsigned char* at) {
    auto* d = static_cast<g3_match_detail*>(KSCAlloc(1, sizeof(g3_match_detail)));
    if (d == nullptr) {
        return nullptr;
    }
    G3ByteReader image(at, G3_ENVIRONMENT_DETAIL_SIZE);
    uint32_t pairs = 0;
    uint16_t rotation = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t reused_score = 0;
    uint16_t reused_pairs = 0;
    // Read only to move past it: the count is not copied into d, since the point arrays it refers
    // to are not in the record.
    image.u32(pairs);
    image.take(12);
    image.u32(d->score);
    image.u16(rotation);
    image.u16(x);
    image.u16(y);
    image.take(22);
    image.u16(reused_score);
    image.u16(reused_pairs);
    image.u32(d->adjusted_score);
    // The signed fields travel as 16-bit patterns: -5 is stored as 65531 and becomes -5 again
    // through this cast.
    d->rotation = static_cast<int16_t>(rotation);
    d->offset_x = static_cast<int16_t>(x);
    d->offset_y = static_cast<int16_t>(y);
    d->reused_score = static_cast<int16_t>(reused_score);
    d->reused_pairs = static_cast<int16_t>(reused_pairs);
    return d;
}

int readDetails(Reader& r) {
    g3_enroll_environment* env = r.env;
    return readCells(
        r, &env->details, [env](uint32_t length, const unsigned char* at, int i, int j) -> int {
            if (length == 0) {
                return G3_OK;
            }
            // detailFrom reads a fixed layout without looking at the length, so the length has to
            // be right before it is called.
            if (length != G3_ENVIRONMENT_DETAIL_SIZE) {
                return G3_ERR_FORMAT;
            }
            return (env->details[i][j] = detailFrom(at)) != nullptr ? G3_OK : G3_ERR_NO_MEMORY;
        });
}

int readEnvironment(Reader& r) {
    int result = readHead(r);
    const int n = r.env->capacity;
    // Created even when the record has no images, because readImages stores into the list without
    // testing it.
    if (result == G3_OK && (r.env->images = newList<unsigned char**>(n)) == nullptr) {
        result = G3_ERR_NO_MEMORY;
    }
    // Once a step has failed the rest are skipped and its code is carried to the end.
    result = result == G3_OK ? readMatrices(r) : result;
    result = result == G3_OK ? readSets(r, &r.env->views) : result;
    result = result == G3_OK ? readCounters(r) : result;
    result = result == G3_OK ? readImages(r) : result;
    result = result == G3_OK ? readSet(r, &r.env->last) : result;
    result = result == G3_OK ? readSets(r, &r.env->second) : result;
    result = result == G3_OK ? readSwipeBlock(r) : result;
    result = result == G3_OK ? readTemplate(r) : result;
    return result == G3_OK ? readDetails(r) : result;
}

}  // namespace

// With out null only the length is worked out, which lets a caller ask for the size first. On
// success the buffer belongs to the caller.
int g3_compress_enroll_environment(const g3_enroll_environment* env, unsigned char** out,
                                   int* length, const g3_option* option) {
    if (env == nullptr || length == nullptr || option == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    if (!holdable(env)) {
        return G3_ERR_FORMAT;
    }
    Sink counter;
    const int counted = putEnvironment(counter, env, option);
    // The length is reported as an int, so a larger record is refused before the cast.
    if (counted != G3_OK || counter.size() > INT32_MAX) {
        return G3_ERR_FORMAT;
    }
    *length = static_cast<int>(counter.size());
    if (out == nullptr) {
        return G3_OK;
    }
    auto* buffer = static_cast<unsigned char*>(KSAlloc(counter.size()));
    if (buffer == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    Sink writer(buffer, counter.size());
    // A pass that wrote fewer bytes than were counted would leave the end of the buffer unset, so
    // the sizes must agree exactly.
    if (putEnvironment(writer, env, option) != G3_OK || writer.size() != counter.size()) {
        KSFree(buffer);
        *out = nullptr;
        return G3_ERR_FORMAT;
    }
    *out = buffer;
    return G3_OK;
}

int g3_decompress_enroll_environment(g3_enroll_environment* env, const void* record, int length,
                                     const g3_option* option) {
    if (env == nullptr || record == nullptr || option == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    // The parts are built in a separate environment, so a record that fails halfway leaves the
    // caller's env untouched.
    g3_enroll_environment* built = g3_enroll_init2();
    if (built == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // A negative length is taken as an empty record, which readHead then refuses.
    Reader r{G3ByteReader(record, length > 0 ? static_cast<size_t>(length) : 0), option, built};
    const int result = readEnvironment(r);
    if (result != G3_OK) {
        // Lists are released by their capacity, which a refused head may not give.
        built->capacity = holdable(built) ? built->capacity : 0;
        // The template is released with its own call before the environment that points to it.
        g3_free_enroll_feature(built->result);
        g3_free_enroll_environment(built);
        return result;
    }
    *env = *built;
    // The copy above moved the pointers, so env now owns the parts and only the outer block is
    // freed. What env pointed to before is overwritten without being released, so the caller must
    // pass one that owns nothing.
    KSFree(built);
    return G3_OK;
}
