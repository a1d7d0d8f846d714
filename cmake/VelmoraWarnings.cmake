# High warning level for our own code only (applied per target, so that
# generated moc/uic sources and third-party headers stay quiet).
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wformat=2 -Wimplicit-fallthrough)
endfunction()
