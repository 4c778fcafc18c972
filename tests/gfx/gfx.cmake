# The drawing kit in a real window: pixel tests, and the window's contract on Linux and Wine.
add_executable(gfx_pixel_test ${CMAKE_CURRENT_LIST_DIR}/pixel_test.cpp)
target_link_libraries(gfx_pixel_test PRIVATE trovik_common GTest::gtest)
trovik_script_test(gfx/pixels pixels.sh)

add_executable(gfx_window_probe ${CMAKE_CURRENT_LIST_DIR}/window_probe.cpp)
target_link_libraries(gfx_window_probe PRIVATE trovik_common)
trovik_script_test(gfx/window_linux window_linux.sh)
