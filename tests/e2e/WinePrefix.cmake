# Makes the Wine prefix that the Windows executables' tests run in (the
# WINEPREFIX given, or ~/.wine) when it has not been made yet: the first start
# in a new prefix takes long and writes notes of its own on standard error.
# A prefix already made is left as it is. Needs WINEBOOT, the path of wineboot.
if(DEFINED ENV{WINEPREFIX} AND NOT "$ENV{WINEPREFIX}" STREQUAL "")
  set(prefix "$ENV{WINEPREFIX}")
else()
  set(prefix "$ENV{HOME}/.wine")
endif()
# Wine notes a prefix made (or brought up to date) in .update-timestamp at
# once; its registry files come only when the Wine server ends.
if(EXISTS "${prefix}/.update-timestamp")
  message(STATUS "Wine prefix ${prefix}: made already")
  return()
endif()
message(STATUS "Wine prefix ${prefix}: making it")
file(MAKE_DIRECTORY "${prefix}")
# Its notes go to a file: the Wine services that it starts keep their output
# open for as long as a Wine server runs, and a pipe would never end.
execute_process(COMMAND "${WINEBOOT}" -i RESULT_VARIABLE status
                OUTPUT_FILE wineboot.log ERROR_FILE wineboot.log)
if(NOT status EQUAL 0 OR NOT EXISTS "${prefix}/.update-timestamp")
  file(READ wineboot.log notes)
  message(FATAL_ERROR "wineboot -i could not make the Wine prefix ${prefix} (status "
                      "${status}):\n${notes}")
endif()
