# The probe log, the pictures and the metrics of the real programs.
trovik_script_test(record/log_linux log_linux.sh TIMEOUT 180)
trovik_script_test(record/picture_linux picture_linux.sh TIMEOUT 120)
trovik_script_test(record/record_wine record_wine.sh TIMEOUT 180)
trovik_script_test(record/metrics_linux metrics_linux.sh TIMEOUT 180)
# The log written out at a fatal end from a prober thread: the Linux program and, under Wine,
# the Windows one.
foreach(platform linux wine)
  add_test(NAME record/log_fatal_${platform} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/log_fatal.sh ${platform})
  set_tests_properties(record/log_fatal_${platform} PROPERTIES
    ENVIRONMENT "BUILD_DIR=${CMAKE_BINARY_DIR};SOURCE_DIR=${CMAKE_SOURCE_DIR}" SKIP_RETURN_CODE 77 TIMEOUT 180)
endforeach()
# Sends the system refuses at once (the route gone for a while): send-failed in the probe log.
trovik_script_test(record/failed_send_linux failed_send_linux.sh TIMEOUT 120)
trovik_script_test(record/failed_send_wine failed_send_wine.sh TIMEOUT 180)
