# The echo-service prober against loopback and a namespace peer, and its refusals.
add_executable(echo_probe ${CMAKE_CURRENT_LIST_DIR}/echo_probe.cpp ${CMAKE_SOURCE_DIR}/core/version.cpp)
target_link_libraries(echo_probe PRIVATE trovik_echo_icmp)
trovik_script_test(net/echo_prober echo_prober.sh)
trovik_script_test(net/echo_refusal echo_refusal.sh)
trovik_script_test(net/echo_wine echo_wine.sh)
add_executable(echo_timing_test ${CMAKE_CURRENT_LIST_DIR}/echo_timing_test.cpp ${CMAKE_SOURCE_DIR}/core/version.cpp)
target_link_libraries(echo_timing_test PRIVATE trovik_echo_icmp GTest::gtest_main)
gtest_discover_tests(echo_timing_test TEST_PREFIX net/ DISCOVERY_TIMEOUT 30)
