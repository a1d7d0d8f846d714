# libqpdf writes the AES-256 encryption and checks every PDF (PdfCrypt).
find_package(PkgConfig REQUIRED)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
target_link_libraries(velmora_conversion PUBLIC PkgConfig::QPDF)
# Only the current interface of libqpdf's pointers, without its transition warning.
target_compile_definitions(velmora_conversion PRIVATE POINTERHOLDER_TRANSITION=4)
