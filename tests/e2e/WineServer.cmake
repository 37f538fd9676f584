# Starts (ACTION=start) and stops (ACTION=stop) the Wine server of the prefix
# that the Windows executables' tests run in (WINEPREFIX, or ~/.wine), so that
# a run needs no server running beforehand and leaves none behind. Needs
# WINESERVER and WINEBOOT, the paths of wineserver and wineboot.
#
# start: waits for a server that still runs in the prefix (the one that made
#   it, say) to end, starts one that stays for a minute after its last
#   program ends (so that a run cut short leaves it behind only that long),
#   and starts Wine's services in it. Every start of a test then finds the server
#   and the services running: a start that finds no server makes one of its
#   own, with the services, which takes long and goes away with it, and a
#   start given a limit of its own (a file size, say) would give that limit to
#   the server for every later start. The services' output goes to a file:
#   they keep it open for as long as the server runs, and a pipe would never
#   end.
# stop: ends the server, with any Wine program still running in the prefix,
#   and removes the folder that Wine keeps the server's socket in: Debian's
#   Wine makes it in TMPDIR, named in the prefix's file "wineserver", and
#   makes it again where it is missing.
if(NOT ACTION MATCHES "^(start|stop)$" OR NOT WINESERVER OR NOT WINEBOOT)
  message(FATAL_ERROR "usage: cmake -DWINESERVER=<path> -DWINEBOOT=<path> -DACTION=start|stop "
                      "-P WineServer.cmake")
endif()
if(DEFINED ENV{WINEPREFIX} AND NOT "$ENV{WINEPREFIX}" STREQUAL "")
  set(prefix "$ENV{WINEPREFIX}")
else()
  set(prefix "$ENV{HOME}/.wine")
endif()

if(ACTION STREQUAL "start")
  execute_process(COMMAND "${WINESERVER}" -w)
  execute_process(COMMAND "${WINESERVER}" -p60 RESULT_VARIABLE status
                  OUTPUT_FILE wineserver.log ERROR_FILE wineserver.log)
  if(status EQUAL 0)
    execute_process(COMMAND "${WINEBOOT}" RESULT_VARIABLE status
                    OUTPUT_FILE wineserver.log ERROR_FILE wineserver.log)
  endif()
  if(NOT status EQUAL 0)
    file(READ wineserver.log notes)
    message(FATAL_ERROR "Cannot start the Wine server of ${prefix} (status ${status}):\n${notes}")
  endif()
  message(STATUS "Wine server of ${prefix}: started")
  return()
endif()

execute_process(COMMAND "${WINESERVER}" -k RESULT_VARIABLE killed OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND "${WINESERVER}" -w)
if(EXISTS "${prefix}/wineserver" AND DEFINED ENV{TMPDIR} AND NOT "$ENV{TMPDIR}" STREQUAL "")
  file(STRINGS "${prefix}/wineserver" name LIMIT_COUNT 1)
  if(name MATCHES "^wine-[A-Za-z0-9]+$")
    file(REMOVE_RECURSE "$ENV{TMPDIR}/${name}")
  endif()
endif()
if(killed EQUAL 0)
  message(STATUS "Wine server of ${prefix}: stopped")
else()
  message(STATUS "Wine server of ${prefix}: none ran")
endif()
