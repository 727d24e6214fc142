/*
 * Sets up and tears down the globals the rest of the API works on: the option record, the API
 * state and, when switched on, the verify queue. Initialization makes the option record, fills it
 * for the sensor type, marks the API ready and then takes in the decision data. Uninitialization
 * releases the same globals and hands the decision data back. A predictor table can only be loaded
 * in between, because it is attached to the option record.
 */
#include "algorithm/api/g3api_init.h"

#include "algorithm/api/g3_decision_data.h"
#include "algorithm/api/g3_sensor_config.h"
#include "algorithm/api/g3api_exchange.h"
#include "algorithm/api/g3api_sensors.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/api/g3api_verify.h"
#include "algorithm/nets/IMLAdapters.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";

// Types outside the table get the name of entry 0, so logging an unknown type cannot index past
// SENSOR_NAME.
const char* sensorName(int type) {
    return type >= 0 && type < G3_SENSOR_TYPE_COUNT ? SENSOR_NAME[type] : SENSOR_NAME[0];
}

}  // namespace

void g3_set_sensor_geometry(int type) {
    const g3_sensor_geometry geometry = g3_sensor_geometry_of(type);
    g_sensor_width = geometry.sensor_width;
    g_sensor_height = geometry.sensor_height;
    g_stretch_width = geometry.stretch_width;
    g_stretch_height = geometry.stretch_height;
}

// An unknown type keeps the defaults; only a limit that no stored template could
// hold fails.
int g3_algoAPI_set_sensor_type(int type) {
    if (g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    // The type is stored before the limit is checked, so it stays changed even when the call
    // fails.
    g_g3_sensor_type = type;
    g3api_set_opt(static_cast<uint32_t>(type), g_opt);
    if (g_opt->template_size_limit > G3_ENROLL_TEMPLATE_MAX) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "990602==>");
        return G3_ERR_TEMPLATE_LIMIT;
    }
    return G3_OK;
}

int g3api_algorithm_initialization_by_sensor(const void* decision_data, int, int sensor_type, int) {
    ALGO_LOG(ALGO_LOG_INFO, kTag, "990701==>%s non-neon", sensorName(sensor_type));
    if (g3api_check_state(g3api_call::initialization) != G3_OK) {
        return G3_ERR_STATE;
    }
    // A record that is already there is kept and refilled for the new type instead of being
    // allocated again.
    if (g_opt == nullptr && (g_opt = g3_alloc_option()) == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    const int selected = g3_algoAPI_set_sensor_type(sensor_type);
    if (selected != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "990702==>");
        // The record goes even if it existed before this call, and the null pointer makes later
        // calls that need it return G3_ERR_NULL.
        g3_free_option(g_opt);
        g_opt = nullptr;
        return selected;
    }
    if (g_verify_queue_alloc != 0 && g_queue_list == nullptr) {
        alloc_queue_list();
    }
    g_g3_algo_api_state = G3_API_READY;
    g3_decrypt_decision_data(decision_data, G3_DECISION_DATA_SIZE);
    return G3_OK;
}

void g3api_algorithm_uninitialization(void* decision_data, int decision_data_length) {
    g3_free_option(g_opt);
    g_opt = nullptr;
    free_queue_list();
    g_g3_algo_api_state = G3_API_UNINITIALISED;
    g3_encrypt_decision_data(decision_data, decision_data_length);
}

// The predictor trusts its table to be whole: a table shorter than the sensor
// type's network reads is refused here.
int g3api_load_table(int table_id, const void* table, size_t length) {
    if (table == nullptr) {
        return G3_ERR_OUTPUT;
    }
    if (table_id == G3_TABLE_IMAGE_MATCH_PREDICTOR) {
        if (g_opt == nullptr) {
            return G3_ERR_NULL;
        }
        if (length < IMLmatch_predict_table_bytes(g_opt->match_predictor)) {
            return G3_ERR_LENGTH;
        }
        // Only the pointer is kept, so the table has to outlive its use. Other table ids are
        // accepted without effect.
        g_opt->predictor_table = table;
    }
    return G3_OK;
}
