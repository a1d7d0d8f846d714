# The queue's tests run the backend and the Qt printing program.
if(TARGET printer_test_PrintQueue)
  add_dependencies(printer_test_PrintQueue velmora-backend velmora_test_qtprint)
  target_compile_definitions(printer_test_PrintQueue PRIVATE
    VELMORA_QTPRINT="$<TARGET_FILE:velmora_test_qtprint>")
endif()
