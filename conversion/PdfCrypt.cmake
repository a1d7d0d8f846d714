# libqpdf encrypts every protected PDF and checks every PDF (PdfCrypt, PdfKeys).
find_package(PkgConfig REQUIRED)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
target_link_libraries(velmora_conversion PUBLIC PkgConfig::QPDF)
# Only the current interface of libqpdf's pointers, without its transition warning.
target_compile_definitions(velmora_conversion PRIVATE POINTERHOLDER_TRANSITION=4)
# libqpdf 11.3's JSON.hh does not compile as C++20 with clang 14 and
# libstdc++ 12 (a vector of the class it is declared in); the units that
# include it are built as C++17 there, which they need no more than.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/PdfCrypt.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/PdfKeys.cpp ${CMAKE_CURRENT_SOURCE_DIR}/PdfACheck.cpp
    PROPERTIES COMPILE_OPTIONS -std=c++17)
endif()
