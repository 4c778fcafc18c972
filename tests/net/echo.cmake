# The echo-service prober against loopback and a namespace peer, and its refusals.
add_executable(echo_probe ${CMAKE_CURRENT_LIST_DIR}/echo_probe.cpp ${CMAKE_SOURCE_DIR}/core/version.cpp)
target_link_libraries(echo_probe PRIVATE trovik_echo_icmp)
trovik_script_test(net/echo_prober echo_prober.sh)
trovik_script_test(net/echo_refusal echo_refusal.sh)
trovik_script_test(net/echo_wine echo_wine.sh)
