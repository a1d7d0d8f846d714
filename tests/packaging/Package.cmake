# The package tests install the build and build its Debian packages, so they
# need every installed program and file built first, and know the folder the
# programs look for their catalogues in.
foreach(test packaging_test_Package packaging_test_DebianPackages)
  if(TARGET ${test})
    add_dependencies(${test} velmora velmora-cli velmora-backend velmora_catalogues
      velmora_man_page)
    target_compile_definitions(${test} PRIVATE
      VELMORA_INSTALL_PREFIX="${CMAKE_INSTALL_PREFIX}" VELMORA_TEST_VERSION="${PROJECT_VERSION}"
      VELMORA_INSTALL_LOCALEDIR="${CMAKE_INSTALL_FULL_LOCALEDIR}"
      VELMORA_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}"
      VELMORA_HOMEPAGE="${VELMORA_HOMEPAGE}" VELMORA_APPSTREAM_ID="${VELMORA_APPSTREAM_ID}"
      VELMORA_METAINFO="${CMAKE_BINARY_DIR}/packaging/${VELMORA_APPSTREAM_ID}.metainfo.xml")
    velmora_set_test_timeout(${test} 300)
  endif()
endforeach()
