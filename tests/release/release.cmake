trovik_script_test(release/windows_programs windows_programs.sh)
trovik_script_test(release/windows_zip windows_zip.sh)
trovik_script_test(release/cmake_install cmake_install.sh)
trovik_script_test(release/deb_install deb_install.sh)
