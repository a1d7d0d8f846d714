# velmora_add_test(NAME <name> SOURCES <files...> [LIBS <libs...>] [QTEST]
#                  [TIMEOUT <seconds>] [LABELS <labels...>])
# Builds one test program and registers each of its test cases with CTest as
# an entry of its own, named <name>.<case>, so that the slow cases of one
# program spread over the cores. The cases are listed when the program is
# built: GoogleTest programs through gtest_discover_tests (they get
# gtest_main), QTEST programs (which bring their own main) through their
# -functions listing.
#
# Every case runs with the offscreen Qt platform and with HOME, the XDG
# folders and TMPDIR inside the build tree, so no test ever reads or writes
# the real home of whoever runs it. The cases of one program may run at the
# same time, so each gets those folders to itself (run-in-case-home).
#
# velmora_set_test_timeout(<name> <seconds>) changes the CTest timeout of
# every case of a program registered before (600 s unless told).
#
# velmora_require_test_fixture(<name> <fixture> [<VAR=value>...]) makes every
# case of a program require a CTest fixture (an entry with FIXTURES_SETUP
# <fixture>, which CTest runs before them, also for ctest -R), and gives the
# cases the variables, which tell them where the fixture's files are.
#
# velmora_set_test_cost(<name> <regex> <seconds>) gives the cases of a program
# whose names (<case>, without the program) match regex the CTest COST of
# about that long, so that ctest -j starts them first even without the
# times of an earlier run (a fresh build, CI): the suite is over no sooner
# than its longest case.
set(VELMORA_TEST_ROOT ${CMAKE_BINARY_DIR}/test-env)
get_filename_component(VELMORA_CASE_HOME ${CMAKE_CURRENT_LIST_DIR}/../tests/support/run-in-case-home ABSOLUTE)
include(GoogleTest)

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

  # The program's own folders, for a run by hand through ctest's
  # environment; each case gets folders of its own below them (c/).
  set(home ${VELMORA_TEST_ROOT}/${ARG_NAME})
  foreach(sub home home/.config home/.local/share home/.cache runtime tmp)
    file(MAKE_DIRECTORY ${home}/${sub})
  endforeach()
  # Qt refuses a runtime folder that others can read.
  file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

  set(timeout 600)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  set_target_properties(${ARG_NAME} PROPERTIES
    VELMORA_TEST_TIMEOUT ${timeout}
    VELMORA_TEST_LABELS "${ARG_LABELS}"
    VELMORA_TEST_HOME ${home}
    VELMORA_TEST_QTEST "${ARG_QTEST}"
    # Every start of the program by CTest, the listing of its cases
    # included, goes through the launcher that gives it its folders.
    CROSSCOMPILING_EMULATOR "${VELMORA_CASE_HOME};${home}")
  # Registered at the end of the folder, so that the folder's own .cmake
  # files can still change the timeout.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _velmora_register_cases [[${ARG_NAME}]])")
endfunction()

function(velmora_set_test_timeout name seconds)
  set_target_properties(${name} PROPERTIES VELMORA_TEST_TIMEOUT ${seconds})
endfunction()

function(velmora_require_test_fixture name fixture)
  set_property(TARGET ${name} APPEND PROPERTY VELMORA_TEST_FIXTURES ${fixture})
  set_property(TARGET ${name} APPEND PROPERTY VELMORA_TEST_ENVIRONMENT ${ARGN})
endfunction()

function(velmora_set_test_cost name regex seconds)
  set_property(TARGET ${name} APPEND PROPERTY VELMORA_TEST_COSTS "${regex}" "${seconds}")
endfunction()

function(_velmora_register_cases name)
  get_target_property(timeout ${name} VELMORA_TEST_TIMEOUT)
  get_target_property(labels ${name} VELMORA_TEST_LABELS)
  get_target_property(home ${name} VELMORA_TEST_HOME)
  get_target_property(qtest ${name} VELMORA_TEST_QTEST)
  get_target_property(costs ${name} VELMORA_TEST_COSTS)
  get_target_property(fixtures ${name} VELMORA_TEST_FIXTURES)
  get_target_property(extra_environment ${name} VELMORA_TEST_ENVIRONMENT)
  set(environment "QT_QPA_PLATFORM=offscreen;HOME=${home}/home;XDG_CONFIG_HOME=${home}/home/.config;XDG_DATA_HOME=${home}/home/.local/share;XDG_CACHE_HOME=${home}/home/.cache;XDG_STATE_HOME=${home}/home/.local/state;XDG_RUNTIME_DIR=${home}/runtime;TMPDIR=${home}/tmp;LANG=C.UTF-8;LC_ALL=;LANGUAGE=")
  if(extra_environment)
    list(APPEND environment ${extra_environment})
  endif()
  set(required "")
  if(fixtures)
    set(required "    FIXTURES_REQUIRED [==[${fixtures}]==]\n")
  endif()
  set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  if(qtest)
    # One entry per test function, listed by the program once it is built.
    set(cases_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_cases.cmake)
    add_custom_command(TARGET ${name} POST_BUILD
      BYPRODUCTS ${cases_file}
      COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${name}> -D NAME=${name}
              -D LAUNCHER=${VELMORA_CASE_HOME} -D HOME=${home} -D OUTPUT=${cases_file}
              -P ${CMAKE_SOURCE_DIR}/cmake/VelmoraQtTestCases.cmake
      VERBATIM)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake
      "if(EXISTS \"${cases_file}\")\n"
      "  include(\"${cases_file}\")\n"
      "  include(\"${properties_file}\")\n"
      "else()\n"
      "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
      ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  else()
    gtest_discover_tests(${name}
      TEST_PREFIX ${name}.
      TEST_LIST ${name}_TESTS
      WORKING_DIRECTORY ${home}/tmp
      DISCOVERY_TIMEOUT 60
      NO_PRETTY_VALUES
      PROPERTIES TIMEOUT ${timeout} LABELS "${labels}")
    # gtest_discover_tests splits a list value of PROPERTIES into separate
    # arguments, which breaks ENVIRONMENT; it is set once the cases are known.
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
  endif()
  file(WRITE ${properties_file}
    "if(DEFINED ${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    WORKING_DIRECTORY [==[${home}/tmp]==]\n"
    "    TIMEOUT ${timeout}\n"
    "    LABELS [==[${labels}]==]\n"
    "${required}"
    "    ENVIRONMENT [==[${environment}]==])\n")
  if(costs)
    set(cost_script "")
    list(LENGTH costs count)
    math(EXPR last "${count} - 1")
    foreach(index RANGE 0 ${last} 2)
      math(EXPR next "${index} + 1")
      list(GET costs ${index} regex)
      list(GET costs ${next} seconds)
      string(APPEND cost_script
        "    if(test MATCHES [==[^${name}\\.(${regex})$]==])\n"
        "      set_tests_properties(\${test} PROPERTIES COST ${seconds})\n"
        "    endif()\n")
    endforeach()
    file(APPEND ${properties_file}
      "  foreach(test IN LISTS ${name}_TESTS)\n${cost_script}  endforeach()\n")
  endif()
  file(APPEND ${properties_file} "endif()\n")
endfunction()
