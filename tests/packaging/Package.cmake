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

# CPack makes the three packages once, for all cases of the package test
# (each case is a program run of its own and would make them again): the
# entry removes what an earlier run left and writes them anew.
if(TARGET packaging_test_DebianPackages)
  set(debs ${CMAKE_BINARY_DIR}/test-fixtures/debian-packages)
  set(home ${VELMORA_TEST_ROOT}/packaging_test_DebianPackages)
  add_test(NAME packaging_test_DebianPackages.MakePackages
    COMMAND sh -c "rm -rf \"$1\" && exec cpack -G DEB --config \"$2\" -B \"$1\""
            sh ${debs} ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
  set_tests_properties(packaging_test_DebianPackages.MakePackages PROPERTIES
    FIXTURES_SETUP velmora_debian_packages TIMEOUT 300 LABELS packaging COST 20
    ENVIRONMENT "HOME=${home}/home;TMPDIR=${home}/tmp;XDG_CONFIG_HOME=${home}/home/.config;XDG_CACHE_HOME=${home}/home/.cache")
  velmora_require_test_fixture(packaging_test_DebianPackages velmora_debian_packages
    VELMORA_TEST_PACKAGES=${debs})
  velmora_set_test_cost(packaging_test_DebianPackages "EachPackage/.*" 10)
endif()
