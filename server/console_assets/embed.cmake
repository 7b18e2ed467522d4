# Writes the file IN into OUT as the C++ byte array NAME (with NAME_size),
# so that the server serves it from its own binary.
file(READ "${IN}" bytes HEX)
string(LENGTH "${bytes}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp" "// Generated from ${IN}; do not edit.\n#include <cstddef>\nnamespace server {\nextern const unsigned char ${NAME}[] = {\n${bytes}0x00};\nextern const size_t ${NAME}_size = ${size};\n}  // namespace server\n")
file(RENAME "${OUT}.tmp" "${OUT}")
