# Writes one embedded file as a C++ source: cmake -DINPUT=<file> -DOUTPUT=<cpp>
# -DSYMBOL=<name> -P embed_asset.cmake. The bytes become an array of unsigned
# char with the length beside it.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# 32 bytes a line keeps the generated source readable for the compiler's diagnostics
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by embed_asset.cmake; do not edit.\n"
  "#include <cstddef>\n"
  "namespace tonvari::switcher::embedded {\n"
  "extern const unsigned char ${SYMBOL}[] = {\n${bytes}0};\n"
  "extern const std::size_t ${SYMBOL}_size = ${size};\n"
  "}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
