# Values of the fingerprint algorithm that the project chooses itself. They are
# build settings kept here and nowhere else; the library's sources read them from
# the generated header fpalgo_settings.h, which no public header includes.
set(TRF_ALGO_HASH_START_STATE "6c95783ef5b4e619cee5e7e0e29902dc" CACHE STRING
    "Start state of the algorithm's 16-byte check hash (32 hex digits)")
set(TRF_ALGO_QVN_IV "a868094a9a2690d7253976755380ff55" CACHE STRING
    "Fixed initialisation vector of the algorithm's CBC helper pair (32 hex digits)")
set(TRF_ALGO_DECISION_DATA_KEY "9d38b73b77937667679b70f23c612bbe289d2b6c7ed6c822" CACHE STRING
    "AES-192 key of the stored decision data (48 hex digits)")
set(TRF_ALGO_ENROLL_TEMPLATE_KEY
    "721709c3406149c4de130f405ccc3c00623bf6d581edba8ca802c2eebc40dc19" CACHE STRING
    "AES-256 key of the envelope around enrol templates (64 hex digits)")
set(TRF_ALGO_VERIFY_TEMPLATE_KEY
    "1493ee2845a53d10be38c24653686cf6631eff94f1c9142999f24bbbcc0c07de" CACHE STRING
    "AES-256 key of the envelope around verify templates (64 hex digits)")

include(${CMAKE_CURRENT_LIST_DIR}/HexInitialiser.cmake)

function(trf_algorithm_settings target)
  trf_hex_initialiser(FPALGO_HASH_START_STATE TRF_ALGO_HASH_START_STATE
                      "${TRF_ALGO_HASH_START_STATE}" 16)
  trf_hex_initialiser(FPALGO_QVN_IV TRF_ALGO_QVN_IV "${TRF_ALGO_QVN_IV}" 16)
  trf_hex_initialiser(FPALGO_DECISION_DATA_KEY TRF_ALGO_DECISION_DATA_KEY
                      "${TRF_ALGO_DECISION_DATA_KEY}" 24)
  trf_hex_initialiser(FPALGO_ENROLL_TEMPLATE_KEY TRF_ALGO_ENROLL_TEMPLATE_KEY
                      "${TRF_ALGO_ENROLL_TEMPLATE_KEY}" 32)
  trf_hex_initialiser(FPALGO_VERIFY_TEMPLATE_KEY TRF_ALGO_VERIFY_TEMPLATE_KEY
                      "${TRF_ALGO_VERIFY_TEMPLATE_KEY}" 32)
  set(dir ${CMAKE_BINARY_DIR}/generated/fpalgo)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/fpalgo_settings.h.in ${dir}/fpalgo_settings.h @ONLY)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
