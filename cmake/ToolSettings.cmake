# Values of the module tools that the project chooses itself. They are build
# settings kept here and nowhere else; the tools' sources read them from the
# generated header trftools_settings.h, which no public header includes.
set(TRF_TOOLS_FILE_KEY "b0c69992d5649675f4df90a29b844f93" CACHE STRING
    "SM4 key of the files the tools encipher (32 hex digits)")
set(TRF_TOOLS_FILE_IV "5dc01f6c3d46b77fbe04939735973dc1" CACHE STRING
    "SM4-CBC initialisation vector of the files the tools encipher (32 hex digits)")

include(${CMAKE_CURRENT_LIST_DIR}/HexInitialiser.cmake)

function(trf_tool_settings target)
  trf_hex_initialiser(TRFTOOLS_FILE_KEY TRF_TOOLS_FILE_KEY "${TRF_TOOLS_FILE_KEY}" 16)
  trf_hex_initialiser(TRFTOOLS_FILE_IV TRF_TOOLS_FILE_IV "${TRF_TOOLS_FILE_IV}" 16)
  set(dir ${CMAKE_BINARY_DIR}/generated/trftools)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/trftools_settings.h.in ${dir}/trftools_settings.h @ONLY)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
