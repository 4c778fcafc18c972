# The start dialog, on the real programs under Xvfb (and Wine for the Windows build).
trovik_script_test(e2e/dialog_linux dialog_linux.sh TIMEOUT 300)
trovik_script_test(e2e/dialog_wine dialog_wine.sh TIMEOUT 400)
