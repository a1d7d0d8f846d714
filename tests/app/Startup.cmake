# The start-up test launches the built program with the catalogues beside it.
if(TARGET velmora)
  add_dependencies(app_tst_Startup velmora velmora_catalogues)
endif()
target_compile_definitions(app_tst_Startup PRIVATE VELMORA_TEST_VERSION="${PROJECT_VERSION}")
