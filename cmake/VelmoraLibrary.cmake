# velmora_folder_library(NAME <lib> [LINKS ...])
# Builds one static library from every source, header and form of the calling
# folder. New units are picked up by adding their files; nothing to register.
function(velmora_folder_library)
  cmake_parse_arguments(ARG "" "NAME" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
    ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
    ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  set(has_code FALSE)
  foreach(f IN LISTS sources)
    if(f MATCHES "\\.(cpp|c)$")
      set(has_code TRUE)
    endif()
  endforeach()
  if(has_code)
    add_library(${ARG_NAME} STATIC ${sources})
    target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_SOURCE_DIR} ${VELMORA_GENERATED_DIR})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LINKS})
    velmora_warnings(${ARG_NAME})
    velmora_fortify(${ARG_NAME})
  else()
    # A layer without code yet still exists for those who link it.
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE ${CMAKE_SOURCE_DIR} ${VELMORA_GENERATED_DIR})
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_LINKS})
  endif()
endfunction()
