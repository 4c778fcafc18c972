# The start dialog, on the real programs under Xvfb (and Wine for the Windows build); copy and
# paste in the Linux one.
trovik_script_test(e2e/dialog_linux dialog_linux.sh TIMEOUT 300)
trovik_script_test(e2e/dialog_wine dialog_wine.sh TIMEOUT 400)
trovik_script_test(e2e/dialog_clipboard_linux dialog_clipboard_linux.sh TIMEOUT 200)
trovik_script_test(e2e/clipboard_manager_linux clipboard_manager_linux.sh TIMEOUT 200)
