# cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DSYMBOL=NAME -P embed_file.cmake
# Writes FILE's bytes as `extern const unsigned char NAME[]` and `extern const unsigned long NAME_size`,
# so a program carries a data file (a translation) inside itself without a resource system.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n"
     "extern const unsigned char ${SYMBOL}[] = {\n${bytes}0};\n"
     "extern const unsigned long ${SYMBOL}_size = ${size};\n")
