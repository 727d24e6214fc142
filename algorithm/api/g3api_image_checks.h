#ifndef ALGORITHM_API_G3API_IMAGE_CHECKS_H
#define ALGORITHM_API_G3API_IMAGE_CHECKS_H

// Judgements of one raw image (or a burst of them) that leave the enrol and
// verify state alone. Each works on a copy: the caller's image is never changed.
// A null pointer among the required arguments, or a size without pixels, gives
// -1007 unless said otherwise.

enum : int {
    G3_VDM_OTSU = 1,
    G3_VDM_SBSD = 2,
    G3_VDM_GRAY = 3,
    G3_VDM_QUICK_MATCH = 4,
    G3_VDM_GRAY_LEVELLED = 5,
    G3_VDM_GRAY_STRONG = 6,
    G3_VDM_REVERSED = 7,
    G3_VDM_BLOCKS = 8,
    G3_VDM_NETWORK = 9,
};

// Every byte v becomes 255 - v.
void reverse_color(unsigned char* image, int width, int height);

int g3api_algo_wet_finger_detector(const unsigned char* image, int width, int height, int* score);
int g3api_algo_count_percentage_bsd(const unsigned char* image, int width, int height,
                                    int* percentage);
// The coverage value by method; -1 for a method not served and when memory is
// short. The map, when given, holds width x height bytes.
int g3api_algo_check_vdm_coverage(const unsigned char* image, int width, int height,
                                  unsigned char* map, int method);
// The coverage of the edge tail after the edge length of its map: a ragged edge
// lowers it, a smooth one raises it a little; 0..128.
int g3_vdm_edge_adjust(int coverage, int edge_length, int method);

struct g3_frame_grade {
    int coverage;
    int quality;
};
// The frame with the most coverage and quality so far (a tie goes to the later
// one); -1 for none.
int g3_pick_good_frame(const g3_frame_grade* grades, int count);
// 0, -1028 for a null pointer or frames that do not fit the stack, -1009 without
// memory; the best frame's index in *index.
int g3api_algo_get_good_img(const unsigned char* stack, int stack_width, int stack_height,
                            int frame_width, int frame_height, int unused_a, int unused_b,
                            int* index);
// Coverage percentage and quality from the block-quality network; -1009 without
// memory, -1002 for a boundary code whose rows the library cannot predict.
int g3api_get_img_percentage_qty(const unsigned char* image, int width, int height, int* percentage,
                                 int* quality);
// The same from the four-class block network: sensor 35 shrunk by 5/7, every
// other sensor's central 108 x 21. -1007 also for an image smaller than that
// crop; -1009 without memory.
int g3api_get_img_qty(const unsigned char* image, int width, int height, int* percentage,
                      int* quality);
// 0, -1028 for a null pointer, -1000 when memory is short or the measure fails.
int g3api_wet_finger_detect(const unsigned char* image, int width, int height, int first,
                            int second, int third, int* percentage);
// The finger has left: the stacked image of the touch is dropped.
void g3api_finger_off();

#endif
