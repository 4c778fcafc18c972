# The drawing kit in a real window: pixel tests, and the window's contract on Linux and Wine.
add_executable(gfx_pixel_test ${CMAKE_CURRENT_LIST_DIR}/pixel_test.cpp)
target_link_libraries(gfx_pixel_test PRIVATE trovik_common GTest::gtest)
trovik_script_test(gfx/pixels pixels.sh)
