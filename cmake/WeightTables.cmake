# Every network weight table under algorithm/weights/ becomes a const array of
# the algorithm library, generated from its data file at build time.
function(trf_weight_tables target)
  file(GLOB tables CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/algorithm/weights/*.bin)
  set(dir ${CMAKE_BINARY_DIR}/generated/weights)
  foreach(table ${tables})
    get_filename_component(symbol ${table} NAME_WE)
    set(source ${dir}/${symbol}.cpp)
    add_custom_command(OUTPUT ${source}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${table} -DOUTPUT=${source} -DSYMBOL=${symbol}
              -P ${PROJECT_SOURCE_DIR}/cmake/weight_table_gen.cmake
      DEPENDS ${table} ${PROJECT_SOURCE_DIR}/cmake/weight_table_gen.cmake
      COMMENT "Generating the weight table ${symbol}"
      VERBATIM)
    target_sources(${target} PRIVATE ${source})
  endforeach()
endfunction()
