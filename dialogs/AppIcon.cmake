# The installed icon is looked for below the prefix the program is built for.
target_compile_definitions(velmora_dialogs PRIVATE
  VELMORA_INSTALL_ICON="${CMAKE_INSTALL_FULL_DATADIR}/icons/hicolor/scalable/apps/velmora.svg")
