#ifndef ALGORITHM_ID_ID_GENERATORS_H
#define ALGORITHM_ID_ID_GENERATORS_H

#include "algorithm/nets/dl_weights.h"

// Image generators of the image-detection library over the generator network,
// whose table the caller hands in. Images are width x height grey bytes, row
// after row.
namespace idsys {

// The result an output size other than the one computed for the input gives.
constexpr int ID_ERR_OUTPUT_SIZE = -1003;

// out (width x height) = the network's image of image; the table decides whether
// that is wet to normal or heavy to light. 0, or ID_ERR_NO_IMAGE for a null
// image, output or table, or when the network cannot run.
int IDgenerate_WettoNormal(const unsigned char* image, unsigned char* out, int width, int height,
                           dl_weights weights);
int IDgenerate_HeavytoLight(const unsigned char* image, unsigned char* out, int width, int height,
                            dl_weights weights);

// The image with three predicted rows above and below, enlarged by 1.4 (in Q10,
// rounded) to outWidth x outHeight and through the network into out. 0;
// ID_ERR_OUTPUT_SIZE for another output size; ID_ERR_NO_IMAGE for a null
// pointer, an image under 7 rows, memory that cannot be had or a network that
// cannot run.
int IDgenerate_SuperResolution(const unsigned char* image, unsigned char* out, int width,
                               int height, int outWidth, int outHeight, dl_weights weights);

}  // namespace idsys

#endif
