#ifndef ALGORITHM_IMAGE_IMG_LOCAL_STRETCH_H
#define ALGORITHM_IMAGE_IMG_LOCAL_STRETCH_H

// The stretch of a pixel over the grey levels found around it, shared by the
// local normalisers of the image utilities and the image-detection library.
namespace img_util::detail {

// Grey levels centre - spread to centre + spread, clipped to 0..255.
struct GreyRange {
    int lo;
    int hi;
};

inline GreyRange greyRange(int centre, int spread) {
    return {centre - spread > 0 ? centre - spread : 0,
            centre + spread < 255 ? centre + spread : 255};
}

// p mapped linearly from the range onto 0..255; an empty range keeps p.
inline unsigned char stretchGrey(int p, GreyRange range) {
    if (range.hi == range.lo) {
        return static_cast<unsigned char>(p);
    }
    if (p <= range.lo) {
        return 0;
    }
    if (p >= range.hi) {
        return 255;
    }
    return static_cast<unsigned char>((p - range.lo) * 255 / (range.hi - range.lo));
}

}  // namespace img_util::detail

#endif
