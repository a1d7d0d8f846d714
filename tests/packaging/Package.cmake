# The package tests install the build and build its Debian package, so they
# need every installed program built first, and the folder the programs look
# for their catalogues in.
if(TARGET packaging_test_Package)
  add_dependencies(packaging_test_Package velmora velmora-cli velmora_catalogues velmora_man_page)
  target_compile_definitions(packaging_test_Package PRIVATE
    VELMORA_INSTALL_PREFIX="${CMAKE_INSTALL_PREFIX}" VELMORA_TEST_VERSION="${PROJECT_VERSION}"
    VELMORA_INSTALL_LOCALEDIR="${CMAKE_INSTALL_FULL_LOCALEDIR}")
  set_tests_properties(packaging_test_Package PROPERTIES TIMEOUT 300)
endif()
