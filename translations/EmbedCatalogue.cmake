# cmake -DIN=<ro-zaru_en.qm> -DOUT=<EnglishCatalogue.cc> -P EmbedCatalogue.cmake: the compiled catalogue as
# a C++ array, so that the program and its tools carry it wherever they are run or installed.
file(READ ${IN} bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," array "${bytes}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" array "${array}")
file(WRITE ${OUT}.tmp "// Made by EmbedCatalogue.cmake from ro-zaru_en.qm; do not edit.\n"
     "#include \"translations/EnglishCatalogue.h\"\n\nnamespace translations {\n\n"
     "const unsigned char kEnglishCatalogue[] = {\n${array}\n0};\nconst size_t kEnglishCatalogueSize = ${size};\n\n"
     "}  // namespace translations\n")
file(RENAME ${OUT}.tmp ${OUT})
