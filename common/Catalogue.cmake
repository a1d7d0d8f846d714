# The installed catalogues are searched after those beside the executable.
target_compile_definitions(velmora_common PRIVATE
  VELMORA_INSTALL_LOCALEDIR="${CMAKE_INSTALL_FULL_LOCALEDIR}")
