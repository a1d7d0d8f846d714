# The start-up benchmark launches the program and a minimal Qt Widgets program
# and times both until their windows are shown.
add_executable(bench_startup_minimal ${CMAKE_CURRENT_SOURCE_DIR}/bench_startup_minimal/main.cpp)
velmora_warnings(bench_startup_minimal)
target_include_directories(bench_startup_minimal PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_startup_minimal PRIVATE Qt6::Widgets)
add_dependencies(bench_startup bench_startup_minimal velmora velmora_catalogues)
