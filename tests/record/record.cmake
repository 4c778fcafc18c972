# The probe log, the pictures and the metrics of the real programs.
trovik_script_test(record/log_linux log_linux.sh TIMEOUT 180)
trovik_script_test(record/picture_linux picture_linux.sh TIMEOUT 120)
