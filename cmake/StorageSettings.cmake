# Keys of the files the device library keeps on the host: sensor image logs and
# the match-on-host template records. They are build settings kept here and nowhere
# else; the library's sources read them from the generated header
# cosapi_storage_settings.h, which no public header includes. Every program that
# reads these files must be built with the same values.
set(TRF_STORAGE_FILE_KEY "3f7a1c9e52d04b86a1e6c03d9b7f2458" CACHE STRING
    "SM4 key of the enciphered host files and image logs (32 hex digits)")
set(TRF_STORAGE_FILE_IV "c41d8e0a6b3f927154e0ad3c8f6b1297" CACHE STRING
    "SM4-CBC initialisation vector of the enciphered host files and image logs (32 hex digits)")
set(TRF_STORAGE_DECRYPT_KEY "0e94b2d7713cf5a8469ac21b5d83e6f0" CACHE STRING
    "SM4 key of the host-file decipher operation (32 hex digits)")
set(TRF_STORAGE_DECRYPT_IV "a57c30e19bd4628f0c71e5b3942a6dd8" CACHE STRING
    "SM4-CBC initialisation vector of the host-file decipher operation (32 hex digits)")
set(TRF_TEMPLATE_FILE_KEY "6d2e94f1c83a07b5e21f4c9a70d6b358" CACHE STRING
    "SM4 key of the match-on-host template record files (32 hex digits)")
set(TRF_TEMPLATE_FILE_IV "18b7f3a05ce9264d9a3061fbd54e82c7" CACHE STRING
    "SM4-CBC initialisation vector of the match-on-host template record files (32 hex digits)")

include(${CMAKE_CURRENT_LIST_DIR}/HexInitialiser.cmake)

function(trf_storage_settings target)
  foreach(name STORAGE_FILE_KEY STORAGE_FILE_IV STORAGE_DECRYPT_KEY STORAGE_DECRYPT_IV
               TEMPLATE_FILE_KEY TEMPLATE_FILE_IV)
    trf_hex_initialiser(COSAPI_${name} TRF_${name} "${TRF_${name}}" 16)
  endforeach()
  set(dir ${CMAKE_BINARY_DIR}/generated/cosapi)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/cosapi_storage_settings.h.in
                 ${dir}/cosapi_storage_settings.h @ONLY)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
