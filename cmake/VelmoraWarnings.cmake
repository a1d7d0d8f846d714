# High warning level for our own code only (applied per target, so that
# generated moc/uic sources and third-party headers stay quiet).
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wformat=2 -Wimplicit-fallthrough)
endfunction()

# The C library's checked variants of memcpy, read, sprintf and the like, as
# Debian builds packages, for the code that goes into the installed programs
# (optimised builds only: the checks need the optimiser).
function(velmora_fortify target)
  if(NOT VELMORA_SANITIZE AND NOT VELMORA_FUZZ)
    target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
endfunction()
