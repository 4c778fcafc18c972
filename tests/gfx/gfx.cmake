# The drawing kit in a real window: pixel tests, and the window's contract on Linux and Wine.
add_executable(gfx_pixel_test ${CMAKE_CURRENT_LIST_DIR}/pixel_test.cpp)
target_link_libraries(gfx_pixel_test PRIVATE trovik_common GTest::gtest)
trovik_script_test(gfx/pixels pixels.sh)

add_executable(gfx_window_probe ${CMAKE_CURRENT_LIST_DIR}/window_probe.cpp)
target_link_libraries(gfx_window_probe PRIVATE trovik_common)
trovik_script_test(gfx/window_linux window_linux.sh)

# The same probe for Windows, run under Wine. Built here with the mingw-w64 compiler, from the
# kit's sources and the Win32 platform files, since the Windows build has no tests.
find_program(TROVIK_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(TROVIK_MINGW_CXX)
  set(probe_exe ${CMAKE_BINARY_DIR}/tests/window_probe_win32.exe)
  file(GLOB probe_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/gfx/*.cpp ${CMAKE_SOURCE_DIR}/font/*.cpp)
  list(APPEND probe_sources ${CMAKE_CURRENT_LIST_DIR}/window_probe.cpp)
  foreach(name window gl message_box process clock system_text)
    list(APPEND probe_sources ${CMAKE_SOURCE_DIR}/platform/win32/${name}.cpp)
  endforeach()
  file(GLOB probe_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/gfx/*.h ${CMAKE_SOURCE_DIR}/font/*.h ${CMAKE_SOURCE_DIR}/platform/*.h ${CMAKE_SOURCE_DIR}/platform/win32/*.h)
  add_custom_command(OUTPUT ${probe_exe}
    COMMAND ${TROVIK_MINGW_CXX} -std=c++20 -O1 -Wall -Wextra -D__USE_MINGW_ANSI_STDIO=1
      -I${CMAKE_SOURCE_DIR} -static -o ${probe_exe} ${probe_sources} -lopengl32 -lgdi32 -luser32 -lwinmm
    DEPENDS ${probe_sources} ${probe_headers}
    COMMENT "Building the window probe for Windows")
  add_custom_target(gfx_window_probe_exe ALL DEPENDS ${probe_exe})
endif()
trovik_script_test(gfx/window_wine window_wine.sh)

# Whole frames of the monitor for fixed stores, compared pixel for pixel with the pictures in
# golden/ (drawn by the stroke-per-quad kit this drawing replaced); Linux, and the Windows build
# of the same program under Wine.
add_executable(frame_golden ${CMAKE_CURRENT_LIST_DIR}/frame_golden.cpp ${CMAKE_SOURCE_DIR}/core/version.cpp)
target_link_libraries(frame_golden PRIVATE trovik_common)
trovik_script_test(gfx/frames_linux frames_linux.sh)
if(TROVIK_MINGW_CXX)
  set(golden_exe ${CMAKE_BINARY_DIR}/tests/frame_golden_win32.exe)
  file(GLOB golden_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/gfx/*.cpp ${CMAKE_SOURCE_DIR}/font/*.cpp ${CMAKE_SOURCE_DIR}/views/*.cpp
    ${CMAKE_SOURCE_DIR}/record/*.cpp)
  list(APPEND golden_sources ${CMAKE_CURRENT_LIST_DIR}/frame_golden.cpp)
  list(APPEND golden_sources ${CMAKE_SOURCE_DIR}/app/frame_loop.cpp)
  foreach(name store error_text command_line version)
    list(APPEND golden_sources ${CMAKE_SOURCE_DIR}/core/${name}.cpp)
  endforeach()
  foreach(name window gl message_box process clock files listener threads net system_text)
    list(APPEND golden_sources ${CMAKE_SOURCE_DIR}/platform/win32/${name}.cpp)
  endforeach()
  file(GLOB golden_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/gfx/*.h ${CMAKE_SOURCE_DIR}/font/*.h ${CMAKE_SOURCE_DIR}/views/*.h
    ${CMAKE_SOURCE_DIR}/platform/*.h ${CMAKE_SOURCE_DIR}/platform/win32/*.h ${CMAKE_SOURCE_DIR}/core/*.h ${CMAKE_SOURCE_DIR}/app/*.h
    ${CMAKE_SOURCE_DIR}/record/*.h ${CMAKE_SOURCE_DIR}/tests/lib/frame_ppm.h)
  add_custom_command(OUTPUT ${golden_exe}
    COMMAND ${TROVIK_MINGW_CXX} -std=c++20 -O1 -Wall -Wextra -D__USE_MINGW_ANSI_STDIO=1
      -I${CMAKE_SOURCE_DIR} -isystem ${STB_INCLUDE_DIR} -static -o ${golden_exe} ${golden_sources}
      -lopengl32 -lgdi32 -luser32 -lws2_32 -lwinmm
    DEPENDS ${golden_sources} ${golden_headers}
    COMMENT "Building the frame drawer for Windows")
  add_custom_target(frame_golden_exe ALL DEPENDS ${golden_exe})
endif()
trovik_script_test(gfx/frames_wine frames_wine.sh)

# A shader program that does not build ends the program with a box, not a blank window: a
# preloaded library hands the driver broken shader texts.
add_library(shader_break MODULE ${CMAKE_CURRENT_LIST_DIR}/shader_break.cpp)
# Preloaded ahead of everything, so without a sanitizer's run time that must come first.
target_compile_options(shader_break PRIVATE -fno-sanitize=all)
target_link_options(shader_break PRIVATE -fno-sanitize=all)
target_link_libraries(shader_break PRIVATE ${CMAKE_DL_LIBS})
trovik_script_test(gfx/shader_failure_linux shader_failure_linux.sh)
