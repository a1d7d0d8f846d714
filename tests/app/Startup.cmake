# The start-up test launches the built program with the catalogues beside it.
if(TARGET velmora)
  add_dependencies(app_tst_Startup velmora velmora_catalogues)
endif()
