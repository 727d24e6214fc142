#ifndef ALGORITHM_IMAGE_G3_SYS_H
#define ALGORITHM_IMAGE_G3_SYS_H

#include <cstddef>
#include <cstdint>

// A G3 image is one block: a table of `height` row pointers, then the rows back
// to back with no fill, so rows[0] addresses every pixel in row-major order. The
// handle is the address of the table; the caller keeps width, height and element
// size and frees the block with G3FreeImage, never a row on its own.
using G3Image = void**;

// Allocators return null when the block cannot be had or a size is negative.
// Every new image reads zero.
unsigned char** G3AllocByteImage(int width, int height);
unsigned char** G3CAllocByteImage(int width, int height);
int32_t** G3AllocIntImage(int width, int height);
int32_t** G3CAllocIntImage(int width, int height);
G3Image G3AllocTypeImage(int width, int height, size_t size);
G3Image G3CAllocTypeImage(int width, int height, size_t size);
uint16_t** G3CAllocUShortImage(int width, int height);
void G3FreeImage(const void* img);

// Pixel copies through the row-0 pointers; the images must not overlap. Each
// returns dst's pixel block.
unsigned char* G3CopyByteImage(unsigned char* const* dst, const unsigned char* const* src,
                               int width, int height);
uint16_t* G3CopyUShortImage(uint16_t* const* dst, const uint16_t* const* src, int width,
                            int height);
int32_t* G3CopyIntImage(int32_t* const* dst, const int32_t* const* src, int width, int height);

// Extremes of at least one value, and wrapping square and absolute value.
int G3IntMin(const int32_t* values, int count);
int G3IntMax(const int32_t* values, int count);
int G3ByteMin(const unsigned char* data, int length);
int G3ByteMax(const unsigned char* data, int length);
int G3SqrInt(int a);
int G3AbsInt(int a);

// In-place unstable sort of count elements of size bytes into the order compare
// gives (negative: a before b).
void G3Qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));

#endif
