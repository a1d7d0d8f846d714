# Small programs with version blocks other than the program's own, built with
# the same embedding as velmora itself.
set(probe_source ${CMAKE_SOURCE_DIR}/tests/data/versioninfo/probe.cpp)
add_executable(velmora_version_probe_plain ${probe_source})
velmora_embed_version_block(velmora_version_probe_plain FILE_VERSION 10 INTERNAL_NAME ""
  COMPANY "" TRANSLATION 040704b0 COMMENTS "Nur ein Test")
add_executable(velmora_version_probe_untranslated ${probe_source})
velmora_embed_version_block(velmora_version_probe_untranslated TRANSLATION "")
set_target_properties(velmora_version_probe_plain velmora_version_probe_untranslated PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-fixtures)

add_dependencies(common_test_VersionInfo velmora_version_probe_plain
  velmora_version_probe_untranslated)
if(TARGET velmora)
  add_dependencies(common_test_VersionInfo velmora)
endif()
target_compile_definitions(common_test_VersionInfo PRIVATE
  VERSION_PROBE_PLAIN="$<TARGET_FILE:velmora_version_probe_plain>"
  VERSION_PROBE_UNTRANSLATED="$<TARGET_FILE:velmora_version_probe_untranslated>")
