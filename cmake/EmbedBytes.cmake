# Writes a C++ source that holds the bytes of INPUT as the array SYMBOL (with SYMBOL##Size)
# in namespace vellumry::net::embedded. Run as: cmake -DINPUT= -DOUTPUT= -DSYMBOL= -P this.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "((('\\\\x[0-9a-f][0-9a-f]',){16}))" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
  "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n\n"
  "namespace vellumry::net::embedded {\n"
  "extern const char ${SYMBOL}[] = {\n${bytes}'\\0'};\n"
  "extern const std::size_t ${SYMBOL}Size = ${size};\n"
  "}  // namespace vellumry::net::embedded\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
