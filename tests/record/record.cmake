# The probe log, the pictures and the metrics of the real programs.
trovik_script_test(record/log_linux log_linux.sh TIMEOUT 180)
trovik_script_test(record/picture_linux picture_linux.sh TIMEOUT 120)
trovik_script_test(record/record_wine record_wine.sh TIMEOUT 180)
trovik_script_test(record/metrics_linux metrics_linux.sh TIMEOUT 180)
