# Every executable carries the program's version block in its own file, so
# that the information box reads it from the program on disk. velmora-cli is
# defined after this folder, hence the deferred call at the end of the
# top-level configure.
velmora_embed_version_block(velmora)

function(_velmora_embed_version_block_if_target target)
  if(TARGET ${target})
    velmora_embed_version_block(${target})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
  CALL _velmora_embed_version_block_if_target velmora-cli)
