# Writes the C++ source of one network weight table from its data file:
#   cmake -DINPUT=<table.bin> -DOUTPUT=<table.cpp> -DSYMBOL=<name> -P weight_table_gen.cmake
# The array holds the file's bytes as they are (little-endian 32-bit values); the
# source checks at compile time that they are exactly the values the table's
# network reads (<name>_values, declared beside the table).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
math(EXPR partial "${bytes} % 4")
if(NOT partial EQUAL 0)
  message(FATAL_ERROR "${INPUT}: ${bytes} bytes are not whole 32-bit values")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
       "0x\\1,\n" words "${hex}")
string(REGEX REPLACE "0x(..)(..)(..)(..)," "0x\\1, 0x\\2, 0x\\3, 0x\\4," bytelist "${words}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${SYMBOL}.bin by cmake/weight_table_gen.cmake; do not edit.
#include \"algorithm/weights/ml_weight_tables.h\"

alignas(4) const unsigned char ${SYMBOL}[${bytes}] = {
${bytelist}};

static_assert(sizeof(${SYMBOL}) == sizeof(int32_t) * ${SYMBOL}_values,
              \"${SYMBOL}.bin must hold exactly the values its network reads\");
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
