# The oriented line filters of the image-detection library, made at build time
# by their rule (cmake/id_filter_gen.cpp).
function(trf_id_filter_table target)
  add_executable(trf_id_filter_gen ${PROJECT_SOURCE_DIR}/cmake/id_filter_gen.cpp)
  set(dir ${CMAKE_BINARY_DIR}/generated/id)
  set(source ${dir}/id_filter_table.cpp)
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND trf_id_filter_gen ${source}
    DEPENDS trf_id_filter_gen
    COMMENT "Generating the oriented line filters"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()
