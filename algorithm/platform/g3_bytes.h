#ifndef ALGORITHM_PLATFORM_G3_BYTES_H
#define ALGORITHM_PLATFORM_G3_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// Cursors over the little-endian byte records of the algorithm. Each knows the
// length of its buffer and refuses a step past its end, whatever a count inside
// the record says.

class G3ByteReader {
  public:
    G3ByteReader(const void* data, size_t length)
        : data_(static_cast<const unsigned char*>(data)), length_(length) {}

    size_t left() const { return length_ - offset_; }
    size_t consumed() const { return offset_; }

    // The next `count` bytes, or null (and nothing consumed) when fewer remain.
    const unsigned char* take(size_t count) {
        if (count > left()) {
            return nullptr;
        }
        const unsigned char* at = data_ + offset_;
        offset_ += count;
        return at;
    }
    bool u8(uint8_t& value) {
        const unsigned char* at = take(1);
        if (at != nullptr) {
            value = at[0];
        }
        return at != nullptr;
    }
    bool u16(uint16_t& value) {
        const unsigned char* at = take(2);
        if (at != nullptr) {
            value = static_cast<uint16_t>(at[0] | at[1] << 8);
        }
        return at != nullptr;
    }
    bool u32(uint32_t& value) {
        const unsigned char* at = take(4);
        if (at != nullptr) {
            value = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                    static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
        }
        return at != nullptr;
    }

  private:
    const unsigned char* data_;
    size_t length_;
    size_t offset_ = 0;
};

class G3ByteWriter {
  public:
    G3ByteWriter(void* data, size_t capacity)
        : data_(static_cast<unsigned char*>(data)), capacity_(capacity) {}

    size_t left() const { return capacity_ - offset_; }
    size_t written() const { return offset_; }

    // Room for the next `count` bytes, or null (and nothing written) when the
    // buffer is full.
    unsigned char* reserve(size_t count) {
        if (count > left()) {
            return nullptr;
        }
        unsigned char* at = data_ + offset_;
        offset_ += count;
        return at;
    }
    bool bytes(const void* from, size_t count) {
        unsigned char* at = reserve(count);
        if (at != nullptr && count != 0) {
            std::memcpy(at, from, count);
        }
        return at != nullptr;
    }
    bool u8(uint8_t value) { return bytes(&value, 1); }
    bool u16(uint16_t value) {
        const unsigned char le[2] = {static_cast<unsigned char>(value),
                                     static_cast<unsigned char>(value >> 8)};
        return bytes(le, sizeof(le));
    }
    bool u32(uint32_t value) {
        const unsigned char le[4] = {
            static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
        return bytes(le, sizeof(le));
    }

  private:
    unsigned char* data_;
    size_t capacity_;
    size_t offset_ = 0;
};

#endif
