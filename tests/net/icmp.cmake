# The raw-socket prober on real sockets: loopback, the namespace test bed, Wine.
add_executable(icmp_probe ${CMAKE_CURRENT_LIST_DIR}/icmp_probe.cpp ${CMAKE_SOURCE_DIR}/core/version.cpp)
target_link_libraries(icmp_probe PRIVATE trovik_raw_icmp)
trovik_script_test(net/icmp_loopback icmp_loopback.sh)
# Compares our median with ping's, taken one after the other: alone, so both see the same quiet machine.
trovik_script_test(net/icmp_testbed icmp_testbed.sh TIMEOUT 120 RUN_SERIAL TRUE)
trovik_script_test(net/icmp_program icmp_program.sh TIMEOUT 120)
trovik_script_test(net/icmp_wine icmp_wine.sh TIMEOUT 120)
# Both ICMP probers against a hostile peer of our own on the test bed.
trovik_script_test(net/icmp_hostile icmp_hostile.sh TIMEOUT 120)
# trovik with a file capability, as nobody: the rights given up once the sockets are open, and
# the restart key's new program gets them back from the file.
trovik_script_test(net/least_privilege least_privilege.sh TIMEOUT 120)
# Kernel time stamps: replies held in the socket while the prober is stopped keep their round trip.
trovik_script_test(net/icmp_stamps icmp_stamps.sh TIMEOUT 90)
# IPv6 across the test bed: the wire, exact losses of both probers, and a mixed run in one window.
trovik_script_test(net/icmp6_testbed icmp6_testbed.sh TIMEOUT 150)
add_test(NAME net/icmp6_hostile COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/icmp_hostile.sh 6)
set_tests_properties(net/icmp6_hostile PROPERTIES
  ENVIRONMENT "BUILD_DIR=${CMAKE_BINARY_DIR};SOURCE_DIR=${CMAKE_SOURCE_DIR}" SKIP_RETURN_CODE 77 TIMEOUT 120)
