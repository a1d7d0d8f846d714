# The cli tests reach the units of velmora-cli through its library, and the
# end-to-end tests run the program itself.
file(GLOB cli_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cli/test_*.cpp)
foreach(src IN LISTS cli_tests)
  get_filename_component(stem ${src} NAME_WE)
  target_link_libraries(cli_${stem} PRIVATE velmora_cli)
  add_dependencies(cli_${stem} velmora-cli)
endforeach()
if(TARGET cli_test_CliEndToEnd)
  velmora_set_test_timeout(cli_test_CliEndToEnd 300)
endif()
if(TARGET cli_test_CliReportFlow)
  # A reader that stalls for 15 seconds over 2000 files.
  velmora_set_test_timeout(cli_test_CliReportFlow 300)
endif()
# The longest cases, started first (see velmora_set_test_cost): about as
# long as they take at one job per core.
velmora_set_test_cost(cli_test_CliIsolation "Passwords/.*" 18)
velmora_set_test_cost(cli_test_CliMemory "Modes/.*" 18)
velmora_set_test_cost(cli_test_CliEngines "Passwords/.*" 10)
velmora_set_test_cost(cli_test_CliReportFlow "CliReportFlow\\.AStalledReader.*" 18)
velmora_set_test_cost(cli_test_CliParallel "CliParallel\\.TransferredFiles.*" 15)
velmora_set_test_cost(cli_test_CliAttacks "CliAttacks\\.LinksPlanted.*" 12)
velmora_set_test_cost(cli_test_CliReport "CliReport\\.ProgressLine.*" 12)
