# Every include arrow points down: a file may include its own folder's headers and those of the
# folders below it, never those above. Run as cmake -DSOURCE_DIR=<tree> -P include_arrows.cmake;
# fails naming each include that points up.
#
#   app      the entry, the frame loop, the dialog flow: may use everything below
#   record   probe log, pictures, metrics          -> core, gfx, font, platform
#   views    the panels                            -> core, gfx, font, platform
#   probes   the probers and the resolver          -> core, platform
#   gfx      the drawing kit                       -> font, platform
#   core     store, command line, status text      -> platform
#   platform the system's services                 -> font
#   font     the stroke font's tables and layout   -> nothing
# The test fragments' glob finds this file too; the test is declared in structure.cmake.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  return()
endif()

set(below_app record views probes gfx core platform font)
set(below_record core gfx font platform)
set(below_views core gfx font platform)
set(below_probes core platform)
set(below_gfx font platform)
set(below_core platform)
set(below_platform font)
set(below_font "")
set(folders app record views probes gfx core platform font)

set(faults 0)
foreach(folder ${folders})
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      string(REGEX MATCH "^[a-z_0-9]+/" top "${header}")
      string(REGEX REPLACE "/$" "" top "${top}")
      if(top STREQUAL "" OR top STREQUAL folder)
        continue()
      endif()
      list(FIND below_${folder} ${top} at)
      if(at EQUAL -1)
        file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
        string(REPLACE ";" ", " allowed "${below_${folder}}")
        message(SEND_ERROR "${name} includes ${header}: ${folder}/ may include only ${allowed}")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) point up")
endif()
message(STATUS "every include points down")
