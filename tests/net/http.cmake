# The HTTP prober against a scripted HTTP peer on 127.0.0.1 (http_peer.py).
add_executable(http_prober_run ${CMAKE_CURRENT_LIST_DIR}/http_prober_run.cpp ${CMAKE_SOURCE_DIR}/core/version.cpp)
target_link_libraries(http_prober_run PRIVATE trovik_raw_icmp) # the program's start-up, which serves both kinds
foreach(scenario requests split hostile stall close storm refused no_socket long_period soak)
  add_test(NAME net/http_${scenario}
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/http_peer.py ${scenario} $<TARGET_FILE:http_prober_run>)
  set_tests_properties(net/http_${scenario} PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endforeach()
trovik_script_test(net/http_program http_program.sh)
trovik_script_test(net/http_wine http_wine.sh)
# Against real servers from Debian's packages, started by the test on loopback ports.
foreach(server apache2 nginx python)
  add_test(NAME net/http_server_${server} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/http_servers.sh ${server})
  set_tests_properties(net/http_server_${server} PROPERTIES
    ENVIRONMENT "BUILD_DIR=${CMAKE_BINARY_DIR};SOURCE_DIR=${CMAKE_SOURCE_DIR}" SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()
trovik_script_test(net/http_server_wine http_servers_wine.sh TIMEOUT 150)
# What the window shows for HTTP targets: the status of a 404 on the host line, and a
# 2000-character path that leaves the statistics whole.
add_executable(text_picture ${CMAKE_CURRENT_LIST_DIR}/text_picture.cpp ${CMAKE_SOURCE_DIR}/core/version.cpp)
target_link_libraries(text_picture PRIVATE trovik_common)
trovik_script_test(net/http_screen http_screen.sh TIMEOUT 120)
# https:// targets against nginx over TLS with a test CA's certificates.
trovik_script_test(net/https_nginx https_nginx.sh TIMEOUT 120)
trovik_script_test(net/https_wine https_wine.sh TIMEOUT 150)
# A failed TLS handshake retried until one succeeds: the Linux prober and trovik.exe under Wine.
foreach(platform linux wine)
  add_test(NAME net/https_retry_${platform} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/https_retry.sh ${platform})
  set_tests_properties(net/https_retry_${platform} PROPERTIES
    ENVIRONMENT "BUILD_DIR=${CMAKE_BINARY_DIR};SOURCE_DIR=${CMAKE_SOURCE_DIR}" SKIP_RETURN_CODE 77 TIMEOUT 150)
endforeach()
# Kernel time stamps across the test bed: round trips against a capture, and replies held in the
# socket while the prober is stopped keep their round trip.
trovik_script_test(net/http_stamps http_stamps.sh TIMEOUT 90)
