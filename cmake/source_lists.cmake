# Every C and C++ file in the tree is built by something: it is among the sources of a target of
# this configuration, or named here as built by another build. A file on neither list fails the
# configuration, naming it, so that no file sits in the tree unbuilt and untested. The Linux
# configuration checks (it declares the tests and benchmarks too); the Windows build's own files
# are its platform services, from the same list, and the few named below.

set(TROVIK_BUILT_ELSEWHERE
  # by the Windows unit tests (tests/unit_windows/CMakeLists.txt)
  tests/unit_windows/history_registry_test.cpp tests/unit_windows/history_sandbox.cpp
  tests/unit_windows/system_text_test.cpp
  # by the fuzz targets' own build with clang (tests/fuzz/CMakeLists.txt)
  tests/fuzz/arguments_fuzz.cpp tests/fuzz/echo_reply_fuzz.cpp tests/fuzz/echo_service_fuzz.cpp
  tests/fuzz/http_text_fuzz.cpp tests/fuzz/metrics_request_fuzz.cpp tests/fuzz/text_layout_fuzz.cpp
  # by the Wine tests, their window reader (tests/wine/suite.sh)
  tests/wine/wintext.c)

# The sources of every target declared in this configuration, as absolute paths, into out.
function(trovik_target_sources out)
  set(found "")
  set(directories ${CMAKE_SOURCE_DIR})
  while(directories)
    list(POP_FRONT directories directory)
    get_property(below DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${below})
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(sources ${target} SOURCES)
      if(NOT sources)
        continue()
      endif()
      get_target_property(base ${target} SOURCE_DIR)
      foreach(source ${sources})
        if(source MATCHES "^\\$<")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${base} NORMALIZE OUTPUT_VARIABLE path)
        list(APPEND found ${path})
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Fails the configuration naming each C or C++ file of the tree (build folders aside) that is in
# no target's sources, not among the other platform's files and not built elsewhere.
function(trovik_check_source_lists other_platform_sources)
  trovik_target_sources(listed)
  foreach(file ${other_platform_sources} ${TROVIK_BUILT_ELSEWHERE})
    list(APPEND listed ${CMAKE_SOURCE_DIR}/${file})
  endforeach()
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*)
  set(tree "")
  foreach(entry ${entries})
    # Build folders are build*/, as .gitignore has them, and wherever this one is.
    if(entry MATCHES "^(build|\\.git)")
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${entry})
      # Checked again at every build: a file added since is named there.
      file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${entry}/*.cpp ${CMAKE_SOURCE_DIR}/${entry}/*.c)
      list(APPEND tree ${files})
    elseif(entry MATCHES "\\.(cpp|c)$")
      list(APPEND tree ${CMAKE_SOURCE_DIR}/${entry})
    endif()
  endforeach()
  set(unlisted 0)
  foreach(file ${tree})
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${file} NORMALIZE in_build)
    if(in_build OR file IN_LIST listed)
      continue()
    endif()
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${file})
    message(SEND_ERROR "${name} is in no source list: add it to its target's sources, or to "
      "TROVIK_BUILT_ELSEWHERE in cmake/source_lists.cmake if another build builds it")
    math(EXPR unlisted "${unlisted} + 1")
  endforeach()
  if(unlisted GREATER 0)
    message(FATAL_ERROR "${unlisted} source file(s) in no source list")
  endif()
endfunction()
