# Build-time settings of the stored password protection. The pass phrase that protects the
# password in the settings file is held only in scrambled form: 48 hexadecimal digits
# (24 bytes) and one scramble byte. Settings files can be read only by builds made with
# the same two values.
set(VELMORA_SCRAMBLED_PASSPHRASE "F61DADBD2C7AB129EDB881FF4E5ABBCC7878B729E60BE2D7"
    CACHE STRING "Scrambled built-in pass phrase (48 hexadecimal digits)")
set(VELMORA_SCRAMBLE_BYTE "221" CACHE STRING "Scramble byte of the built-in pass phrase (0-255)")

if(NOT VELMORA_SCRAMBLED_PASSPHRASE MATCHES "^[0-9A-Fa-f]+$")
  message(FATAL_ERROR "VELMORA_SCRAMBLED_PASSPHRASE must consist of hexadecimal digits")
endif()
string(LENGTH "${VELMORA_SCRAMBLED_PASSPHRASE}" _velmora_pp_len)
if(NOT _velmora_pp_len EQUAL 48)
  message(FATAL_ERROR "VELMORA_SCRAMBLED_PASSPHRASE must be 48 hexadecimal digits, not ${_velmora_pp_len}")
endif()
if(NOT VELMORA_SCRAMBLE_BYTE MATCHES "^[0-9]+$" OR VELMORA_SCRAMBLE_BYTE GREATER 255)
  message(FATAL_ERROR "VELMORA_SCRAMBLE_BYTE must be a number from 0 to 255")
endif()

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/CryptConfig.h.in ${VELMORA_GENERATED_DIR}/CryptConfig.h
               @ONLY)
