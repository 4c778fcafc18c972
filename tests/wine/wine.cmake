# The Windows programs under Wine (build-win, or BUILD_WIN_DIR), each script with its own
# Xvfb and Wine prefix.
trovik_script_test(wine/window window_wine.sh)
trovik_script_test(wine/keys keys_wine.sh)
trovik_script_test(wine/dialog dialog_wine.sh)
trovik_script_test(wine/unit_tests unit_wine.sh)
