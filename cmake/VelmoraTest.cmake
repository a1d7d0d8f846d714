# velmora_add_test(NAME <name> SOURCES <files...> [LIBS <libs...>] [QTEST]
#                  [TIMEOUT <seconds>] [LABELS <labels...>])
# Builds one test program and registers it with CTest. Every test runs with
# the offscreen Qt platform and with HOME and the XDG folders inside the build
# tree, so no test ever reads or writes the real home of whoever runs it.
# GoogleTest programs get gtest_main; QTEST programs bring their own main.
set(VELMORA_TEST_ROOT ${CMAKE_BINARY_DIR}/test-env)

function(velmora_add_test)
  cmake_parse_arguments(ARG "QTEST" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  velmora_warnings(${ARG_NAME})
  target_include_directories(${ARG_NAME} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests ${VELMORA_GENERATED_DIR})
  target_compile_definitions(${ARG_NAME} PRIVATE
    VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VELMORA_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    VELMORA_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  if(ARG_QTEST)
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} Qt6::Test)
  else()
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  endif()

  set(home ${VELMORA_TEST_ROOT}/${ARG_NAME})
  foreach(sub home home/.config home/.local/share home/.cache runtime tmp)
    file(MAKE_DIRECTORY ${home}/${sub})
  endforeach()
  # Qt refuses a runtime folder that others can read.
  file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME} WORKING_DIRECTORY ${home}/tmp)
  set(timeout 600)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  set_tests_properties(${ARG_NAME} PROPERTIES
    TIMEOUT ${timeout}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${home}/home;XDG_CONFIG_HOME=${home}/home/.config;XDG_DATA_HOME=${home}/home/.local/share;XDG_CACHE_HOME=${home}/home/.cache;XDG_STATE_HOME=${home}/home/.local/state;XDG_RUNTIME_DIR=${home}/runtime;TMPDIR=${home}/tmp;LANG=C.UTF-8;LC_ALL=;LANGUAGE=")
endfunction()
