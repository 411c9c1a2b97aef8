# Fails when a file of a kernel library (the skin's or the Blend modifier's) includes a header
# from outside it: the kernels see records and arrays only, never a header of the host or of
# foundation (which is built on the host's types). The kernel libraries are also built with
# their own include folder alone, so such an include does not compile either; this check names
# the file and the header.
#   cmake -DKERNEL_DIR=<skin/engine or blend/kernels> -DKERNEL_NAME=<name> -P kernelincludes.cmake
file(GLOB_RECURSE kernel_files ${KERNEL_DIR}/include/*.h ${KERNEL_DIR}/src/*.h
     ${KERNEL_DIR}/src/*.cpp ${KERNEL_DIR}/src/*.inc)
if(NOT kernel_files)
  message(FATAL_ERROR "no kernel files under ${KERNEL_DIR}")
endif()
set(bad "")
foreach(f ${kernel_files})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  get_filename_component(dir ${f} DIRECTORY)
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    if(NOT EXISTS ${KERNEL_DIR}/include/${header} AND NOT EXISTS ${dir}/${header})
      string(APPEND bad "\n  ${f}: ${header}")
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "${KERNEL_NAME} include headers from outside the kernels:${bad}")
endif()
list(LENGTH kernel_files n)
message(STATUS "${n} kernel files include only the kernels' own headers")
