/*
 * Pins the byte layout of a compressed feature set and the inputs that writer and reader refuse.
 * compress sizes a buffer with estimate_feature_length and fills it, decompress reads from a copy,
 * and roundTrip joins the two. A record is an 11-byte head, the points that are not revoked, then
 * the image, the partial map and the uniqueness map as far as the flag byte at offset 1 announces
 * them. The reader returns the number of bytes it used or an error code, and several tests patch
 * single bytes of a good record to reach one check at a time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "algorithm/match/g3_compress.h"
#include "algorithm/platform/g3_result.h"
#include "unit/algorithm/feature_set_util.h"

namespace {

using namespace feature_util;
using Bytes = std::vector<unsigned char>;

// The estimate must be exact and not just an upper bound: the writer gets it as its capacity and
// must return the same number.
Bytes compress(const g3_features* set, const g3_option& option) {
    const int length = estimate_feature_length(set, &option);
    Bytes record(static_cast<size_t>(length));
    EXPECT_EQ(g3_compress_feature_to_buffer(set, record.data(), length, &option), length);
    return record;
}

// Reads from an exact-size copy, so that a read past the record is caught.
int decompress(const Bytes& record, const g3_option& option, Set* out) {
    std::unique_ptr<unsigned char[]> copy(new unsigned char[std::max<size_t>(record.size(), 1)]);
    std::copy(record.begin(), record.end(), copy.get());
    g3_features* set = nullptr;
    const int read =
        g3_decompress_feature(&set, copy.get(), static_cast<int>(record.size()), &option);
    out->reset(set);
    return read;
}

// Gives the set both maps on a grid of width x height cells.
void addMaps(g3_features* set, int width, int height, const std::vector<unsigned char>& partial,
             const std::vector<unsigned char>& uniqueness) {
    set->map_width = width;
    set->map_height = height;
    set->partial_map = makeMap(width, height, partial);
    set->uniqueness_map = makeMap(width, height, uniqueness);
}

Set roundTrip(const g3_features* set, const g3_option& option) {
    const Bytes record = compress(set, option);
    Set back;
    EXPECT_EQ(decompress(record, option, &back), static_cast<int>(record.size()));
    return back;
}

TEST(AlgoCompressedFeature, OnePointIsPackedByteForByte) {
    g3_feature_point p = point(-1, 2047, 359, 8191, 1);
    p.match_count = 7;
    Set set = makeSet({p}, 0x1234, 0x56);
    set->descriptor_type = 0;
    set->area = 128;
    set->quality = 9;
    const g3_option option = plainOption();
    // Words in the head are stored low byte first, so 0x1234 is 34 12; descriptor type, area and
    // quality are at offsets 8, 9 and 10. The angle 359 is 0x167: its low byte 0x67 is the point's
    // third byte, and bit 8 is packed elsewhere in the point. The last byte is the match count 7.
    const Bytes expected = {'G', 0x02, 0x01, 0x00, 0x34, 0x12, 0x56, 0x00, 0x00, 128,
                            9,   0xFF, 0xFF, 0x67, 0xFF, 0xFF, 0x7D, 0x00, 0x07};
    EXPECT_EQ(compress(set.get(), option), expected);
}

// response_back is what remains of response after the cut to 13 bits: 0x3FFF gives 0x1FFF, 0x2005
// gives 5, and 8192 gives 0.
struct PointCase {
    int x, y, angle, response, polarity;
    int response_back;
};

TEST(AlgoCompressedFeature, PointsAtTheLimitsOfTheirFieldsComeBack) {
    const PointCase cases[] = {
        {-2048, -2048, 0, 0, 0, 0},       {2047, 2047, 359, 8191, 1, 8191},
        {-1, -1, 256, 0x3FFF, 1, 0x1FFF}, {0, 2047, 255, 0x2005, 0, 5},
        {-256, 255, 1, 8192, 1, 0},       {1024, -1024, 180, -1, 0, 0x1FFF},
    };
    std::vector<g3_feature_point> points;
    for (const PointCase& c : cases) {
        g3_feature_point p = point(c.x, c.y, c.angle, c.response, c.polarity);
        p.match_count = 255;
        // Set to a value that must not come back, because the record does not carry the uniqueness
        // of a point.
        p.uniqueness = 9;
        std::memset(p.descriptor, 0xA5, sizeof(p.descriptor));
        points.push_back(p);
    }
    const g3_option option = plainOption();
    Set back = roundTrip(makeSet(points).get(), option);
    ASSERT_EQ(back->point_count, 6);
    ASSERT_EQ(back->capacity, 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const g3_feature_point& b = back->points[i];
        EXPECT_EQ(b.x, cases[i].x);
        EXPECT_EQ(b.y, cases[i].y);
        EXPECT_EQ(b.angle, cases[i].angle);
        EXPECT_EQ(b.response, cases[i].response_back);
        EXPECT_EQ(b.polarity, cases[i].polarity);
        EXPECT_EQ(b.match_count, 255);
        EXPECT_EQ(b.uniqueness, 0);
        EXPECT_EQ(b.descriptor[60], 0xA5);  // descriptor type 3: 61 bytes travel
        EXPECT_EQ(b.descriptor[61], 0);
        EXPECT_EQ(b.descriptor[63], 0);
    }
}

TEST(AlgoCompressedFeature, TheFirstAngleBeyond359IsRefusedBothWays) {
    const g3_option option = plainOption();
    Set set = makeSet({point(3, 4, 360)});
    Bytes buffer(256);
    EXPECT_EQ(g3_compress_feature_to_buffer(set.get(), buffer.data(), 256, &option), G3_ERR_FORMAT);

    set->points[0].angle = 359;
    Bytes record = compress(set.get(), option);
    Set back;
    ASSERT_GT(decompress(record, option, &back), 0);
    record[G3_FEATURE_HEAD_SIZE + 2] = 0x68;  // 359 -> 360, bit 8 stays in the word
    EXPECT_EQ(decompress(record, option, &back), G3_ERR_FORMAT);
    // back held the set from the good record until this read, so null shows that a refusal hands
    // out nothing.
    EXPECT_EQ(back, nullptr);
}

TEST(AlgoCompressedFeature, PositionsOutsideTwelveBitsAndOtherUnstorableSetsAreRefused) {
    const g3_option option = plainOption();
    Bytes buffer(4096);
    // Twelve signed bits hold -2048 to 2047, so the first four points are one step outside. The
    // fifth has a valid position but a polarity of 2.
    for (const g3_feature_point& p : {point(2048, 0, 0), point(-2049, 0, 0), point(0, 2048, 0),
                                      point(0, -2049, 0), point(0, 0, 1, 0, 2)}) {
        Set set = makeSet({p});
        EXPECT_EQ(g3_compress_feature_to_buffer(set.get(), buffer.data(), 4096, &option),
                  G3_ERR_FORMAT);
    }
    Set set = makeSet({point(1, 1, 1)});
    set->descriptor_type = 4;
    EXPECT_EQ(g3_compress_feature_to_buffer(set.get(), buffer.data(), 4096, &option),
              G3_ERR_FORMAT);
    // The type is valid again, so the refusal below is due to the area alone, which is one above
    // the accepted 128.
    set->descriptor_type = 3;
    set->area = 129;
    EXPECT_EQ(g3_compress_feature_to_buffer(set.get(), buffer.data(), 4096, &option),
              G3_ERR_FORMAT);
}

TEST(AlgoCompressedFeature, MoreThan4096StoredPointsAreRefused) {
    const g3_option option = plainOption();
    // One of the 4097 points is revoked and does not count, which leaves 4096.
    Set set = makeNumberedSet(4097, 1);
    set->descriptor_type = 0;
    EXPECT_EQ(compress(set.get(), option).size(), 11u + 4096 * 8);  // 4096 still fit
    // A valid angle ends the revocation of point 0, so 4097 points would be stored. The buffer is
    // sized after this change, so lack of room cannot be the reason for the refusal.
    set->points[0].angle = 0;
    Bytes buffer(static_cast<size_t>(estimate_feature_length(set.get(), &option)));
    EXPECT_EQ(g3_compress_feature_to_buffer(set.get(), buffer.data(),
                                            static_cast<int>(buffer.size()), &option),
              G3_ERR_FORMAT);
}

TEST(AlgoCompressedFeature, PointLengthFollowsTheDescriptorOption) {
    g3_option option = plainOption();
    Set set = makeNumberedSet(3);
    // A point takes 8 fixed bytes plus its descriptor, which is 0, 21, 41 or 61 bytes for types 0
    // to 3.
    const int point_bytes[] = {8, 29, 49, 69};
    for (int type = 0; type <= 3; ++type) {
        set->descriptor_type = static_cast<uint8_t>(type);
        EXPECT_EQ(compress(set.get(), option).size(), 11u + 3 * point_bytes[type]);
    }
    // With this option the descriptor takes 16 bytes whatever the type, so a point needs 8 + 16 =
    // 24. Index 15 is the last byte stored, and index 16 reads back as zero.
    option.ml_descriptor = 1;
    for (int type = 0; type <= 3; ++type) {
        set->descriptor_type = static_cast<uint8_t>(type);
        const Bytes record = compress(set.get(), option);
        EXPECT_EQ(record.size(), 11u + 3 * 24);
        Set back;
        ASSERT_EQ(decompress(record, option, &back), static_cast<int>(record.size()));
        EXPECT_EQ(back->points[2].descriptor[15], set->points[2].descriptor[15]);
        EXPECT_EQ(back->points[2].descriptor[16], 0);
    }
}

TEST(AlgoCompressedFeature, RevokedPointsAreLeftOutAndAllRevokedGivesAnEmptySet) {
    const g3_option option = plainOption();
    Set set = makeNumberedSet(5, 2);
    Set back = roundTrip(set.get(), option);
    ASSERT_EQ(back->point_count, 3);
    EXPECT_EQ(back->points[0].x, set->points[2].x);
    EXPECT_EQ(back->points[2].angle, set->points[4].angle);

    Set revoked = makeNumberedSet(4, 4);
    const Bytes record = compress(revoked.get(), option);
    EXPECT_EQ(record.size(), 11u);
    EXPECT_EQ(record[2], 0);
    Set empty;
    // Eleven head bytes alone are a valid record: the reader must return a set without points, not
    // a null pointer.
    EXPECT_EQ(decompress(record, option, &empty), 11);
    EXPECT_EQ(empty->point_count, 0);
}

TEST(AlgoCompressedFeature, PartialMapCellsArePackedEightToAByteLowBitFirst) {
    const g3_option option = plainOption();
    Set set = makeNumberedSet(1);
    set->map_width = 3;
    set->map_height = 3;
    // Cell i goes to bit i % 8 of byte i / 8, and 255 and 7 are reduced to 1. Cells 0 and 2 give
    // 0x01 + 0x04 = 0x05, and cell 8 opens a second byte with 0x01. Width and height stand in
    // front.
    set->partial_map = makeMap(3, 3, {1, 0, 255, 0, 0, 0, 0, 0, 7});
    Bytes record = compress(set.get(), option);
    ASSERT_EQ(record.size(), 11u + 69 + 2 + 2);
    EXPECT_EQ(record[1], 0x42);
    const Bytes tail(record.end() - 4, record.end());
    EXPECT_EQ(tail, (Bytes{3, 3, 0x05, 0x01}));
    Set back;
    ASSERT_EQ(decompress(record, option, &back), static_cast<int>(record.size()));
    ASSERT_NE(back->partial_map, nullptr);
    EXPECT_EQ(back->map_width, 3);
    EXPECT_EQ(back->map_height, 3);
    const unsigned char cells[9] = {1, 0, 1, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(back->partial_map[0], cells, 9), 0);
    EXPECT_EQ(back->image, nullptr);
    EXPECT_EQ(back->uniqueness_map, nullptr);

    // The old map is freed here because its pointer is overwritten below. Eight cells fill one
    // byte exactly and must not open a second; the last cell is bit 7, which is 0x80.
    KSFree(set->partial_map);
    set->map_width = 4;
    set->map_height = 2;
    set->partial_map = makeMap(4, 2, {0, 0, 0, 0, 0, 0, 0, 9});
    record = compress(set.get(), option);
    EXPECT_EQ(record.size(), 11u + 69 + 2 + 1);
    EXPECT_EQ(record.back(), 0x80);
}

TEST(AlgoCompressedFeature, ImageAndBothMapsFollowThePointsInThatOrder) {
    const g3_option option = plainOption();
    Set set = makeNumberedSet(2);
    set->width = 20;
    set->height = 18;
    set->image = static_cast<uint8_t*>(KSAlloc(20 * 18));
    for (int i = 0; i < 20 * 18; ++i) {
        set->image[i] = static_cast<uint8_t>(i);
    }
    addMaps(set.get(), 1, 2, {0, 5}, {200, 17});
    const Bytes record = compress(set.get(), option);
    // 0xE2 is 0x02 with bit 7 for the image, bit 6 for the partial map and bit 5 for the
    // uniqueness map.
    EXPECT_EQ(record[1], 0xE2);
    const size_t image_at = 11 + 2 * 69;
    // The image adds its 360 bytes with no size in front, while each map starts with its own width
    // and height. Two partial cells share one byte, but two uniqueness cells take a byte each.
    ASSERT_EQ(record.size(), image_at + 360 + (2 + 1) + (2 + 2));
    EXPECT_EQ(record[image_at + 359], static_cast<unsigned char>(359));
    EXPECT_EQ(Bytes(record.end() - 7, record.end()), (Bytes{1, 2, 0x02, 1, 2, 200, 17}));

    Set back;
    ASSERT_EQ(decompress(record, option, &back), static_cast<int>(record.size()));
    ASSERT_NE(back->image, nullptr);
    EXPECT_EQ(std::memcmp(back->image, set->image, 360), 0);
    EXPECT_EQ(back->partial_map[1][0], 1);
    EXPECT_EQ(back->uniqueness_map[0][0], 200);
    EXPECT_EQ(back->uniqueness_map[1][0], 17);
}

TEST(AlgoCompressedFeature, FlagByteDecidesWhatIsReadAfterThePoints) {
    const g3_option option = plainOption();
    Set set = makeNumberedSet(1);
    set->width = 4;
    set->height = 2;
    set->image = static_cast<uint8_t*>(KSAlloc(8));
    Bytes record = compress(set.get(), option);
    ASSERT_EQ(record[1], 0x82);
    Set back;
    record[1] = 0x03;  // the old form: an image without bit 7
    EXPECT_EQ(decompress(record, option, &back), static_cast<int>(record.size()));
    EXPECT_NE(back->image, nullptr);
    record[1] = 0x01;  // no image: its bytes are not part of the record
    EXPECT_EQ(decompress(record, option, &back), static_cast<int>(record.size()) - 8);
    EXPECT_EQ(back->image, nullptr);
    // Bit 7 is set as in the accepted 0x82, but the low four bits are now 14, while 1, 2 and 3 are
    // accepted above.
    record[1] = 0x8E;
    EXPECT_EQ(decompress(record, option, &back), G3_ERR_FORMAT);
}

TEST(AlgoCompressedFeature, HeadFieldsOutOfRangeAreRefused) {
    const g3_option option = plainOption();
    const Bytes good = compress(makeNumberedSet(1).get(), option);
    struct Patch {
        size_t offset;
        unsigned char value;
    };
    // The offsets are those of the mark, the flag byte, the high byte of the point count, the
    // descriptor type and the area. 0x10 at offset 3 turns a count of 1 into 0x1001 = 4097.
    const Patch patches[] = {{0, 'E'}, {1, 0x04}, {3, 0x10}, {8, 4}, {9, 129}};
    for (const Patch& patch : patches) {
        Bytes record = good;
        record[patch.offset] = patch.value;
        Set back;
        EXPECT_EQ(decompress(record, option, &back), G3_ERR_FORMAT) << patch.offset;
        EXPECT_EQ(back, nullptr);
    }
    // The patched count above also asks for more bytes than its record has. This record is long
    // enough for 4097 points of 8 bytes, so only the limit of 4096 can refuse it.
    Bytes many(11 + 4097 * 8, 0);
    const Bytes head = {'G', 0x02, 0x01, 0x10, 1, 0, 1, 0, 0, 0, 0};  // N = 4097
    std::copy(head.begin(), head.end(), many.begin());
    Set back;
    EXPECT_EQ(decompress(many, option, &back), G3_ERR_FORMAT);
}

TEST(AlgoCompressedFeature, MapsOfTwoSizesAreRefused) {
    const g3_option option = plainOption();
    Set set = makeNumberedSet(1);
    addMaps(set.get(), 2, 1, {1, 1}, {3, 4});
    Bytes record = compress(set.get(), option);
    // The uniqueness map ends the record as 2, 1, 3, 4, so the fourth byte from the end is its
    // width. A 1 x 1 map needs fewer bytes than are present, so the refusal comes from the
    // difference to the partial map and not from the length.
    record[record.size() - 4] = 1;  // the uniqueness map claims 1 x 1
    Set back;
    EXPECT_EQ(decompress(record, option, &back), G3_ERR_FORMAT);
}

TEST(AlgoCompressedFeature, EveryTruncatedRecordIsRefusedAndSpareBytesAreNotRead) {
    const g3_option option = plainOption();
    Set set = makeNumberedSet(3);
    addMaps(set.get(), 3, 2, {1, 0, 1, 0, 1, 0}, {1, 2, 3, 4, 5, 6});
    const Bytes record = compress(set.get(), option);
    for (size_t length = 0; length < record.size(); ++length) {
        Set back;
        EXPECT_EQ(decompress(Bytes(record.begin(), record.begin() + length), option, &back),
                  G3_ERR_FORMAT)
            << length;
    }
    // Bytes behind the record are allowed, and the returned count leaves them out.
    Bytes longer = record;
    longer.resize(record.size() + 30, 0xEE);
    Set back;
    EXPECT_EQ(decompress(longer, option, &back), static_cast<int>(record.size()));
    g3_features* out = nullptr;
    EXPECT_EQ(g3_decompress_feature(&out, record.data(), -5, &option), G3_ERR_FORMAT);
    EXPECT_EQ(g3_decompress_feature(nullptr, record.data(), 100, &option), G3_ERR_ARGUMENT);
    EXPECT_EQ(g3_decompress_feature(&out, nullptr, 100, &option), G3_ERR_ARGUMENT);
}

TEST(AlgoCompressedFeature, AllocatingWriterSizesLeavesRoomAndCleansUp) {
    const g3_option option = plainOption();
    Set set = makeNumberedSet(4, 1);
    int length = 0;
    EXPECT_EQ(g3_compress_feature(set.get(), nullptr, nullptr, &option), G3_ERR_ARGUMENT);
    EXPECT_EQ(g3_compress_feature(set.get(), nullptr, &length, &option), G3_OK);
    EXPECT_EQ(length, 11 + 3 * 69);
    unsigned char* out = nullptr;
    ASSERT_EQ(g3_compress_feature(set.get(), &out, &length, &option), G3_OK);
    Block owned(out);
    EXPECT_EQ(Bytes(out, out + length), compress(set.get(), option));
    std::memset(out + length, 0, G3_RECORD_SLACK);  // the room behind is the caller's

    set->points[3].polarity = 2;
    // Starts as a non-null address that is not read through, so the null below proves that the
    // writer cleared it.
    unsigned char* failed = reinterpret_cast<unsigned char*>(&length);
    EXPECT_EQ(g3_compress_feature(set.get(), &failed, &length, &option), G3_ERR_FORMAT);
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(estimate_feature_length(nullptr, &option), 0);
}

TEST(AlgoCompressedFeature, WriterStopsAtItsCapacity) {
    const g3_option option = plainOption();
    Set set = makeNumberedSet(2);
    const int length = estimate_feature_length(set.get(), &option);
    Bytes buffer(static_cast<size_t>(length));
    EXPECT_EQ(g3_compress_feature_to_buffer(set.get(), buffer.data(), length - 1, &option),
              G3_ERR_OUTPUT);
    EXPECT_EQ(g3_compress_feature_to_buffer(set.get(), buffer.data(), length, &option), length);
}

}  // namespace
