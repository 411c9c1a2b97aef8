# Fails when a file of the host's scene runtime includes a header of the window system, directly
# or through the public headers it includes: the window system's own headers (host/src/ui) or the
# public ones that declare its services (the persons, GDI, common dialogs, custom controls, the
# main window). host/win.h and host/commctrl.h are the Win32 names (types, styles) that the
# runtime's resource tables and the interface's declarations are written in; a call into the
# window system does not link, as the runtime is linked alone with --no-undefined. This check
# names the file and the chain of headers that reaches the window system.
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

# The quoted includes of a file.
function(includes_of file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(headers "")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    list(APPEND headers ${header})
  endforeach()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

function(is_window_header header out)
  get_filename_component(name ${header} NAME)
  if(header IN_LIST window_headers OR header MATCHES "(^|/)ui/"
     OR (name IN_LIST window_private AND NOT EXISTS ${HOST_DIR}/include/${header}))
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Walks the includes of file, and of the public headers among them, breadth first; each chain
# that ends in a header of the window system is one line of bad.
set(bad "")
foreach(f ${runtime_files})
  set(queue "${f}")
  set(chains "${f}")
  set(seen "")
  while(queue)
    list(POP_FRONT queue current)
    list(POP_FRONT chains chain)
    includes_of(${current} headers)
    foreach(header ${headers})
      is_window_header(${header} window)
      if(window)
        string(APPEND bad "\n  ${chain} -> ${header}")
      elseif(EXISTS ${HOST_DIR}/include/${header} AND NOT header IN_LIST seen)
        list(APPEND seen ${header})
        list(APPEND queue ${HOST_DIR}/include/${header})
        list(APPEND chains "${chain} -> ${header}")
      endif()
    endforeach()
  endwhile()
endforeach()
if(bad)
  message(FATAL_ERROR "the host's runtime includes headers of the window system:${bad}")
endif()
list(LENGTH runtime_files n)
message(STATUS "${n} runtime files include no header of the window system, nor do the headers they include")
