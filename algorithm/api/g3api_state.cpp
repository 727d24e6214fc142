/*
 * Defines the algorithm's global variables and decides which API calls the current state allows.
 * Each call has a row in a table with a set of state bits; g3api_check_state finds the row, turns
 * the global state word into one bit and tests it against the set. The check reads the state and
 * does not change it, so the calls themselves must move it on.
 */
#include "algorithm/api/g3api_state.h"

#include "algorithm/platform/g3_result.h"

// Starts uninitialised, so at first just initialization and the calls open to any state pass the
// check.
int32_t g_g3_algo_api_state = G3_API_UNINITIALISED;

// Null means there is no option record yet; g3api_init_spd refuses to run then.
g3_option* g_opt = nullptr;
int32_t g_g3_sensor_type = 0;
uint16_t g_learning_policy[7] = {};
// Starts as the identity order, template 0 first.
int32_t g_match_index_array[G3_MAX_LOADED_TEMPLATES] = {0, 1, 2, 3, 4};
g3_enroll_db g_g3_enroll_db = {};
unsigned char* g_return_enrolltemplate = nullptr;
uint8_t g_easy_mode_count = 0;
int32_t g_last_percentage = 0;
int32_t g_init_max_enroll = 80;
int32_t g_learning = 2;
int32_t g_nbl = 1;
int32_t g_sensor_width = -1;
int32_t g_sensor_height = -1;
int32_t g_stretch_width = -1;
int32_t g_stretch_height = -1;

namespace {

// The API state values are plain numbers such as 7000, not bits, so they get bits of their own
// here and one row can allow several states.
enum : unsigned {
    kUninitialised = 1u << 0,
    kReady = 1u << 1,
    kEnrolling = 1u << 2,
    kEnrolled = 1u << 3,
    kVerifying = 1u << 4,
    kAnyState = ~0u,
};

struct Guard {
    g3api_call call;
    unsigned states;
};

// The calls without a state check still need the option record, which the calls
// themselves look for.
const Guard kGuards[] = {
    {g3api_call::initialization, kUninitialised},
    {g3api_call::uninitialization, kAnyState},
    {g3api_call::load_table, kAnyState},
    {g3api_call::extract_feature, kAnyState},
    {g3api_call::enroll_init, kReady},
    {g3api_call::set_enroll_context, kEnrolling},
    {g3api_call::get_enroll_context, kAnyState},
    {g3api_call::enroll_ex, kEnrolling},
    {g3api_call::enroll, kEnrolling},
    {g3api_call::get_enroll_template, kEnrolled},
    {g3api_call::enroll_uninit, kEnrolling | kEnrolled},
    {g3api_call::enroll_practice, kEnrolled},
    {g3api_call::enroll_append_img, kAnyState},
    {g3api_call::enroll_set_db, kEnrolling},
    {g3api_call::swipe_touch_enroll, kEnrolling},
    {g3api_call::verify_init, kReady},
    {g3api_call::verify, kVerifying},
    {g3api_call::verify_uninit, kVerifying},
};

// A word that holds none of the five states matches no state bit.
unsigned stateBit(int32_t state) {
    switch (state) {
        case G3_API_UNINITIALISED:
            return kUninitialised;
        case G3_API_READY:
            return kReady;
        case G3_API_ENROLLING:
            return kEnrolling;
        case G3_API_ENROLLED:
            return kEnrolled;
        case G3_API_VERIFYING:
            return kVerifying;
        default:
            return 0;
    }
}

}  // namespace

// For enroll_uninit the row holds 4 | 8 = 12. In state 7002 the bit is 8 and the call passes; in
// state 7003 it is 16, which shares no bit with 12, so G3_ERR_STATE results.
int g3api_check_state(g3api_call call) {
    for (const Guard& guard : kGuards) {
        if (guard.call == call) {
            // kAnyState is compared on its own because an unknown state word gives bit 0, and even
            // a full set would fail the AND with it.
            return guard.states == kAnyState || (guard.states & stateBit(g_g3_algo_api_state)) != 0
                       ? G3_OK
                       : G3_ERR_STATE;
        }
    }
    // A call without a row is refused, so a new g3api_call needs an entry in the table.
    return G3_ERR_STATE;
}
