# The Linux window icon, built in from the packaged PNG so that it shows without an installation:
# trovik_add_icon_pixels(TARGET) adds the generated source of its pixels to TARGET.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TROVIK_TOP ${CMAKE_CURRENT_LIST_DIR}/..)
function(trovik_add_icon_pixels target)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/generated/icon_pixels.cpp)
  add_custom_command(OUTPUT ${source}
    COMMAND Python3::Interpreter ${TROVIK_TOP}/packaging/icon-pixels.py ${TROVIK_TOP}/packaging/trovik-48.png ${source}
    DEPENDS ${TROVIK_TOP}/packaging/icon-pixels.py ${TROVIK_TOP}/packaging/trovik-48.png
    COMMENT "Generating the window icon's pixels"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()
