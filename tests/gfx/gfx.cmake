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
  file(GLOB probe_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/gfx/*.cpp)
  list(APPEND probe_sources ${CMAKE_CURRENT_LIST_DIR}/window_probe.cpp)
  foreach(name window gl message_box process clock)
    list(APPEND probe_sources ${CMAKE_SOURCE_DIR}/platform/win32/${name}.cpp)
  endforeach()
  file(GLOB probe_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/gfx/*.h ${CMAKE_SOURCE_DIR}/platform/*.h
    ${CMAKE_SOURCE_DIR}/core/frame_loop.h)
  add_custom_command(OUTPUT ${probe_exe}
    COMMAND ${TROVIK_MINGW_CXX} -std=c++20 -O1 -Wall -Wextra -D__USE_MINGW_ANSI_STDIO=1
      -I${CMAKE_SOURCE_DIR} -static -o ${probe_exe} ${probe_sources} -lopengl32 -lgdi32 -luser32
    DEPENDS ${probe_sources} ${probe_headers}
    COMMENT "Building the window probe for Windows")
  add_custom_target(gfx_window_probe_exe ALL DEPENDS ${probe_exe})
endif()
trovik_script_test(gfx/window_wine window_wine.sh)
