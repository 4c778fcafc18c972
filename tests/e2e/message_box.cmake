# The fatal message box of the Linux programs under Xvfb.
trovik_script_test(e2e/message_box_linux message_box_linux.sh TIMEOUT 200)
