# Run by 'cmake --install' before anything is copied: checks the folder the
# program, the companion tool and then the register are to live in.
# - No folder at all (no home folder and no --prefix): refused.
# - A folder in this project's source, build or git work tree: refused, since
#   'git clean -xdf' or 'rm -rf build' would delete the register with it.
# - A system folder (/, /usr, /usr/local and the system's program folders):
#   refused, since the register would live there, unless the install is
#   staged (DESTDIR set, as a package is built).
# - A register left in the folder that versions up to 1.1.0 installed into
#   by default (~/pracownicy): said where it is and how to move it; an
#   install into the new default folder, which has no register yet, is
#   refused until it is moved, so that the program does not start there on an
#   empty register while the clerk's lies elsewhere.
# Set by the install code before it: PRACOWNICY_PROJECT_TREES (a list of
# "kind=folder", the innermost first), PRACOWNICY_DEFAULT_PREFIX and
# PRACOWNICY_OLD_DEFAULT_PREFIX (the default folder and 1.1.0's, in the home
# folder; empty without one), PRACOWNICY_CHECK_OLD_REGISTER (off for a
# cross-built program, which runs on another machine).

# The real path of `path`, which need not exist yet: its nearest existing
# folder with every link resolved, then the rest as it stands.
function(pracownicy_real_path path out)
  get_filename_component(path "${path}" ABSOLUTE)
  set(rest "")
  while(NOT EXISTS "${path}")
    get_filename_component(name "${path}" NAME)
    get_filename_component(parent "${path}" DIRECTORY)
    if(parent STREQUAL path OR parent STREQUAL "")
      break()
    endif()
    set(rest "/${name}${rest}")
    set(path "${parent}")
  endwhile()
  file(REAL_PATH "${path}" real)
  set(${out} "${real}${rest}" PARENT_SCOPE)
endfunction()

# Refuses a prefix that is a system folder: the program keeps its register
# beside itself, and every save writes a new file there.
function(pracownicy_refuse_system_folder prefix real_prefix)
  set(system_folders / /usr /usr/local /bin /sbin /usr/bin /usr/sbin /usr/local/bin)
  cmake_path(NORMAL_PATH prefix OUTPUT_VARIABLE normal)
  string(REGEX REPLACE "(.)/+$" "\\1" normal "${normal}")
  foreach(system IN LISTS system_folders)
    set(real_system "${system}")
    if(EXISTS "${system}")
      file(REAL_PATH "${system}" real_system)
    endif()
    if(normal STREQUAL system OR real_prefix STREQUAL real_system)
      message(FATAL_ERROR
        "Not installing into ${prefix}: the program keeps its register, dane.dat, "
        "beside itself and writes it at every save, so the register would live in "
        "that system folder. Install into a folder of your own, such as ~/kadry:\n"
        "  cmake --install BUILD --prefix ~/kadry\n")
    endif()
  endforeach()
endfunction()

# Makes the program's folder where it does not exist yet: the folders above
# it with the usual modes, the program's own readable by its owner alone,
# since it will hold the register.
function(pracownicy_make_folder folder)
  if(EXISTS "${folder}")
    return()
  endif()
  get_filename_component(parent "${folder}" DIRECTORY)
  if(NOT parent STREQUAL "" AND NOT EXISTS "${parent}")
    file(MAKE_DIRECTORY "${parent}")
  endif()
  file(MAKE_DIRECTORY "${folder}")
  file(CHMOD "${folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

function(pracownicy_check_install_folder)
  # The folder of the install: the prefix, under DESTDIR when one is given.
  set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  if(CMAKE_INSTALL_PREFIX STREQUAL "" AND NOT PRACOWNICY_DEFAULT_PREFIX STREQUAL ""
     AND "$ENV{DESTDIR}" STREQUAL "")
    pracownicy_refuse_system_folder("/" "/")  # --prefix / comes as an empty prefix
  endif()
  if(CMAKE_INSTALL_PREFIX STREQUAL "")
    message(FATAL_ERROR "No home folder to install into: name the folder with "
                        "'cmake --install BUILD --prefix FOLDER'")
  endif()

  pracownicy_real_path("${folder}" real_folder)
  if("$ENV{DESTDIR}" STREQUAL "")
    pracownicy_refuse_system_folder("${CMAKE_INSTALL_PREFIX}" "${real_folder}")
  endif()
  foreach(tree IN LISTS PRACOWNICY_PROJECT_TREES)
    string(REGEX REPLACE "^([^=]*)=(.*)$" "\\1" kind "${tree}")
    string(REGEX REPLACE "^([^=]*)=(.*)$" "\\2" path "${tree}")
    pracownicy_real_path("${path}" real_tree)
    cmake_path(IS_PREFIX real_tree "${real_folder}" NORMALIZE inside)
    if(inside)
      message(FATAL_ERROR
        "Not installing into ${folder}: it lies in this project's ${kind} (${path}), "
        "and 'git clean -xdf' or deleting the build folder would delete the register "
        "that the program keeps beside itself. Name a folder of your own outside the "
        "project:\n  cmake --install BUILD --prefix FOLDER\n")
    endif()
  endforeach()

  if(NOT PRACOWNICY_CHECK_OLD_REGISTER OR PRACOWNICY_OLD_DEFAULT_PREFIX STREQUAL "")
    return()
  endif()
  set(old_folder "${PRACOWNICY_OLD_DEFAULT_PREFIX}")
  set(old_register "${old_folder}/dane.dat")
  pracownicy_real_path("${old_folder}" real_old_folder)
  if(NOT EXISTS "${old_register}" OR real_old_folder STREQUAL real_folder)
    return()
  endif()
  file(TO_NATIVE_PATH "${old_register}" shown_old)
  file(TO_NATIVE_PATH "${folder}/dane.dat" shown_new)
  string(CONCAT where
    "A register lies in ${shown_old}, in the folder that versions up to 1.1.0 "
    "installed into by default. A program installed into ${folder} keeps its "
    "register beside itself, in ${shown_new}.")
  if(EXISTS "${folder}/dane.dat")
    message(NOTICE "${where} That folder has a register of its own, which the "
                   "program there goes on using.")
    return()
  endif()
  if(CMAKE_HOST_WIN32)
    set(move "move \"${shown_old}\" \"${shown_new}\"")
  else()
    # Each path in single quotes for the shell, a quote in it as '\''.
    string(REPLACE "'" "'\\''" quoted_folder "${folder}")
    string(REPLACE "'" "'\\''" quoted_old "${old_register}")
    string(CONCAT move "mkdir -p -m 700 '${quoted_folder}' && "
                        "mv -n '${quoted_old}' '${quoted_folder}/dane.dat'")
  endif()
  set(how " To go on with that register there, quit the program if it runs and move it:\n  ${move}\n")
  pracownicy_real_path("${PRACOWNICY_DEFAULT_PREFIX}" real_default)
  if(real_folder STREQUAL real_default)
    message(FATAL_ERROR "${where}${how}and install again. To leave it where it is, "
                        "install into a folder of your choice instead:\n"
                        "  cmake --install BUILD --prefix FOLDER\n")
  endif()
  message(NOTICE "${where}${how}")
endfunction()

pracownicy_check_install_folder()
pracownicy_make_folder("$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
