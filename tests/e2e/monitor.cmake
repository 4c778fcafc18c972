# The live monitor under Xvfb: screenshots of the graph and histogram, the keys, restart.
trovik_script_test(e2e/monitor_linux monitor_linux.sh TIMEOUT 240)
