# The queue's tests run the backend and the Qt printing program.
if(TARGET printer_test_PrintQueue)
  add_dependencies(printer_test_PrintQueue velmora-backend velmora_test_qtprint)
  target_compile_definitions(printer_test_PrintQueue PRIVATE
    VELMORA_QTPRINT="$<TARGET_FILE:velmora_test_qtprint>")
endif()
# The cases with a private cupsd of their own are the longest, started first
# (see velmora_set_test_cost).
if(TARGET printer_test_PrintQueue)
  velmora_set_test_cost(printer_test_PrintQueue
    "PrintQueue\\.(CupsdOfAnOrdinaryUser|TwentyJobsQueued|BrokenJobCancels|JobsOfOtherNames).*" 16)
endif()
