# Fault scenarios with the real probers and programs: a target that goes silent and comes back,
# an HTTP server killed and restarted, a name that resolves once, many targets at once, and every
# refusal and fatal path of both programs on Linux and under Wine.
add_executable(fault_probe ${CMAKE_CURRENT_LIST_DIR}/fault_probe.cpp ${CMAKE_SOURCE_DIR}/core/version.cpp)
target_link_libraries(fault_probe PRIVATE trovik_raw_icmp)
trovik_script_test(fault/silent_target silent_target.sh TIMEOUT 120)
trovik_script_test(fault/http_restarts http_restarts.sh TIMEOUT 200)
trovik_script_test(fault/resolve_once resolve_once.sh TIMEOUT 60)
trovik_script_test(fault/many_targets many_targets.sh TIMEOUT 150)
# One table, two runs: the Linux programs natively and the Windows programs under Wine.
foreach(platform linux wine)
  add_test(NAME fault/refusals_${platform} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/refusals_table.sh ${platform})
  set_tests_properties(fault/refusals_${platform} PROPERTIES
    ENVIRONMENT "BUILD_DIR=${CMAKE_BINARY_DIR};SOURCE_DIR=${CMAKE_SOURCE_DIR}" SKIP_RETURN_CODE 77 TIMEOUT 300)
endforeach()
