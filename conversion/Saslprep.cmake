# libidn's stringprep prepares AES-256 passwords with SASLprep (Saslprep).
find_package(PkgConfig REQUIRED)
pkg_check_modules(IDN REQUIRED IMPORTED_TARGET libidn)
target_link_libraries(velmora_conversion PUBLIC PkgConfig::IDN)
