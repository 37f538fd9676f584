# The suite's own temporary folder, FOLDER, which every test gets as TMPDIR:
# whatever a test, or a program that it starts, makes in the system's
# temporary folder goes there instead. ctest runs this script as the first
# test of a run (ACTION=make) and as the last (ACTION=check):
#   make   removes what an interrupted run left behind and makes the folder
#          anew, empty;
#   check  names everything that is left in it, removes it, and fails when
#          anything was left: every test removes what it made, whatever its
#          outcome, so that a run leaves nothing behind.
if(NOT DEFINED FOLDER OR FOLDER STREQUAL "" OR NOT ACTION MATCHES "^(make|check)$")
  message(FATAL_ERROR "usage: cmake -DFOLDER=<folder> -DACTION=make|check -P TemporaryFolder.cmake")
endif()
if(IS_SYMLINK "${FOLDER}")
  message(FATAL_ERROR "${FOLDER} is a symbolic link, not the suite's temporary folder")
endif()

# Removes the folder, also where a test left parts of it unreadable.
function(remove_folder)
  if(NOT EXISTS "${FOLDER}")
    return()
  endif()
  if(IS_DIRECTORY "${FOLDER}")
    file(GLOB_RECURSE folders LIST_DIRECTORIES true "${FOLDER}/*")
    foreach(entry "${FOLDER}" ${folders})
      if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
        file(CHMOD "${entry}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
      endif()
    endforeach()
  endif()
  file(REMOVE_RECURSE "${FOLDER}")
  if(EXISTS "${FOLDER}" OR IS_SYMLINK "${FOLDER}")
    message(FATAL_ERROR "Cannot remove ${FOLDER} (a file system still mounted in it?)")
  endif()
endfunction()

if(ACTION STREQUAL "make")
  remove_folder()
  if(UNIX)
    # Made here and now or not at all: never a folder that someone else put
    # at the name meanwhile. Readable by all, as the system's temporary folder
    # is: some tests run programs as other users in folders made there.
    execute_process(COMMAND mkdir -m 755 "${FOLDER}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "Cannot make ${FOLDER}")
    endif()
  else()
    file(MAKE_DIRECTORY "${FOLDER}")
  endif()
  message(STATUS "The tests' temporary folder: ${FOLDER}")
  return()
endif()

file(GLOB left LIST_DIRECTORIES true RELATIVE "${FOLDER}" "${FOLDER}/*")
set(report "")
foreach(name ${left})
  if(IS_SYMLINK "${FOLDER}/${name}")
    string(APPEND report "\n  ${name} (a symbolic link)")
  elseif(IS_DIRECTORY "${FOLDER}/${name}")
    file(GLOB_RECURSE inside LIST_DIRECTORIES true "${FOLDER}/${name}/*")
    list(LENGTH inside count)
    string(APPEND report "\n  ${name}/ (${count} entries inside)")
  else()
    file(SIZE "${FOLDER}/${name}" size)
    string(APPEND report "\n  ${name} (${size} bytes)")
  endif()
endforeach()
remove_folder()
if(left)
  message(FATAL_ERROR "The tests left these in their temporary folder ${FOLDER}, "
                      "now removed:${report}")
endif()
message(STATUS "The tests left nothing behind in ${FOLDER}; removed")
