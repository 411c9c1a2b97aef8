# Fails when a file of the host's scene runtime includes a header of the window system: its own
# headers (host/src/ui) or the public ones that declare its services (the persons, GDI, common
# dialogs, custom controls, the main window). host/win.h and host/commctrl.h are the Win32 names
# (types, styles) that the runtime's resource tables are written in; a call into the window system does not
# link, as the runtime is linked alone with --no-undefined. This check names the file and the
# header.
#   cmake -DHOST_DIR=<host> -P runtimeincludes.cmake
cmake_minimum_required(VERSION 3.20)
set(runtime_dirs core scene io plugins math)
set(window_headers host/hostuser.h host/gdi.h host/commdlg.h host/custctrl.h host/mainwindow.h)
file(GLOB window_private RELATIVE ${HOST_DIR}/src/ui ${HOST_DIR}/src/ui/*.h)
set(runtime_files ${HOST_DIR}/include/host/sceneinterface.h)
foreach(d ${runtime_dirs})
  file(GLOB_RECURSE found ${HOST_DIR}/src/${d}/*.h ${HOST_DIR}/src/${d}/*.cpp)
  list(APPEND runtime_files ${found})
endforeach()
if(NOT runtime_files OR NOT window_private)
  message(FATAL_ERROR "no runtime or window files under ${HOST_DIR}")
endif()
set(bad "")
foreach(f ${runtime_files})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    get_filename_component(name ${header} NAME)
    if(header IN_LIST window_headers OR header MATCHES "(^|/)ui/"
       OR (name IN_LIST window_private AND NOT EXISTS ${HOST_DIR}/include/${header}))
      string(APPEND bad "\n  ${f}: ${header}")
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "the host's runtime includes headers of the window system:${bad}")
endif()
list(LENGTH runtime_files n)
message(STATUS "${n} runtime files include no header of the window system")
