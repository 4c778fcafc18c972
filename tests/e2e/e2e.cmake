trovik_script_test(e2e/usage_box_wine usage_box_wine.sh)
