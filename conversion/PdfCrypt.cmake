# libqpdf encrypts every protected PDF and checks every PDF (PdfCrypt,
# PdfKeys), and libidn's stringprep prepares AES-256 passwords with SASLprep:
# the units in qpdf/. The tests and the benchmarks link them (velmora_qpdf);
# both programs load them as a module (velmora-qpdf.so) once they are under
# way, so that their start does not load those libraries (see PdfCrypt.cpp).
find_package(PkgConfig REQUIRED)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(IDN REQUIRED IMPORTED_TARGET libidn)

file(GLOB qpdf_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/qpdf/*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/qpdf/*.h)
add_library(velmora_qpdf OBJECT ${qpdf_sources})
target_include_directories(velmora_qpdf PUBLIC ${CMAKE_SOURCE_DIR} ${VELMORA_GENERATED_DIR})
target_link_libraries(velmora_qpdf PUBLIC Qt6::Core PkgConfig::QPDF PkgConfig::IDN)
# Only the current interface of libqpdf's pointers, without its transition warning.
target_compile_definitions(velmora_qpdf PRIVATE POINTERHOLDER_TRANSITION=4
  VELMORA_QPDF_VERSION="${PROJECT_VERSION}")
# The module shows nothing but its entry point (QpdfModule.h).
set_target_properties(velmora_qpdf PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
velmora_warnings(velmora_qpdf)
velmora_fortify(velmora_qpdf)
# libqpdf 11.3's JSON.hh does not compile as C++20 with clang 14 and
# libstdc++ 12 (a vector of the class it is declared in); the units that
# include it (all of qpdf/) are built as C++17 there, which they need no
# more than.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  file(GLOB qpdf_units CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/qpdf/*.cpp)
  set_source_files_properties(${qpdf_units} PROPERTIES COMPILE_OPTIONS -std=c++17)
endif()

# Each program loads the module from below its own library folder,
# <libdir>/<program>/velmora-qpdf.so, so that each package carries its own
# copy; in the build tree it lies at the same place relative to bin/.
file(RELATIVE_PATH qpdf_lib_dir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set(qpdf_programs velmora-cli velmora)
set(qpdf_components cli window)
foreach(program component IN ZIP_LISTS qpdf_programs qpdf_components)
  set(module velmora-qpdf-${component})
  add_library(${module} MODULE $<TARGET_OBJECTS:velmora_qpdf>)
  set_target_properties(${module} PROPERTIES PREFIX "" OUTPUT_NAME velmora-qpdf
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${qpdf_lib_dir}/${program})
  # Only the plain helpers it needs (PDFDocEncoding, wiping) come from the core.
  target_link_libraries(${module} PRIVATE velmora_conversion Qt6::Core PkgConfig::QPDF
    PkgConfig::IDN)
  target_link_options(${module} PRIVATE -Wl,--exclude-libs,ALL)
  install(TARGETS ${module} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${program}
    COMPONENT ${component})
endforeach()

target_compile_definitions(velmora_conversion PRIVATE VELMORA_QPDF_VERSION="${PROJECT_VERSION}"
  VELMORA_QPDF_LIBDIR="${qpdf_lib_dir}")
