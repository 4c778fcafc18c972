# The live monitor under Xvfb: screenshots of the graph and histogram, the keys, restart; what a
# desktop reads from the windows (class, icon, process).
trovik_script_test(e2e/monitor_linux monitor_linux.sh TIMEOUT 240)
trovik_script_test(e2e/window_identity_linux window_identity_linux.sh TIMEOUT 120)
