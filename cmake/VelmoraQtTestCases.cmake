# cmake -D PROGRAM=... -D NAME=... -D LAUNCHER=... -D HOME=... -D OUTPUT=...
#       -P VelmoraQtTestCases.cmake
# Lists the test functions of a Qt Test program and writes a CTest file with
# one entry per function, named <NAME>.<function>, each run through LAUNCHER.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          ${LAUNCHER} ${HOME} ${PROGRAM} -functions
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -functions failed (${status}):\n${listing}")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listing}")
set(script "")
set(names "")
foreach(function IN LISTS functions)
  string(REPLACE "()" "" function ${function})
  string(APPEND script
    "add_test([==[${NAME}.${function}]==] [==[${LAUNCHER}]==] [==[${HOME}]==] "
    "[==[${PROGRAM}]==] ${function})\n")
  list(APPEND names ${NAME}.${function})
endforeach()
if(NOT names)
  message(FATAL_ERROR "${PROGRAM} lists no test functions")
endif()
string(APPEND script "set(${NAME}_TESTS [==[${names}]==])\n")
file(WRITE ${OUTPUT} "${script}")
