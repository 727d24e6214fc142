# Values of the module tools that the project chooses itself. They are build
# settings kept here and nowhere else; the tools' sources read them from the
# generated header trftools_settings.h, which no public header includes.
set(TRF_TOOLS_FILE_KEY "b0c69992d5649675f4df90a29b844f93" CACHE STRING
    "SM4 key of the files the tools encipher (32 hex digits)")
set(TRF_TOOLS_FILE_IV "5dc01f6c3d46b77fbe04939735973dc1" CACHE STRING
    "SM4-CBC initialisation vector of the files the tools encipher (32 hex digits)")
# The tools' genuineness key; the default is the emulated module's test key, so
# a production build must set the module maker's key here.
set(TRF_TOOLS_GENUINE_KEY
    "A36E0368BCB26C10CAE5D656CC55C300C8F63FD6628508B1B48CC735A5A84D81"
    "36760E900EADAE54F4EF13C00AB4AC1D3E237F03161FC52C44C2B530B34E0F35"
    CACHE STRING "SM2 public key (X then Y) that proves a module genuine (128 hex digits)")
string(REPLACE ";" "" TRF_TOOLS_GENUINE_KEY "${TRF_TOOLS_GENUINE_KEY}")
set(TRF_TOOLS_DEFAULT_CHANNEL_KEY "3c1f8e52a9d04b67e215c8f0977ad3b6" CACHE STRING
    "Channel key the check tool sends to modules of COS version 1 or lower (32 hex digits)")

include(${CMAKE_CURRENT_LIST_DIR}/HexInitialiser.cmake)

function(trf_tool_settings target)
  trf_hex_initialiser(TRFTOOLS_FILE_KEY TRF_TOOLS_FILE_KEY "${TRF_TOOLS_FILE_KEY}" 16)
  trf_hex_initialiser(TRFTOOLS_FILE_IV TRF_TOOLS_FILE_IV "${TRF_TOOLS_FILE_IV}" 16)
  trf_hex_initialiser(TRFTOOLS_GENUINE_KEY TRF_TOOLS_GENUINE_KEY "${TRF_TOOLS_GENUINE_KEY}" 64)
  trf_hex_initialiser(TRFTOOLS_DEFAULT_CHANNEL_KEY TRF_TOOLS_DEFAULT_CHANNEL_KEY
                      "${TRF_TOOLS_DEFAULT_CHANNEL_KEY}" 16)
  set(dir ${CMAKE_BINARY_DIR}/generated/trftools)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/trftools_settings.h.in ${dir}/trftools_settings.h @ONLY)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
