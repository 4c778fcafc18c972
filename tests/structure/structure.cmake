# The tree's shape: the folders' include arrows all point down, and a file in no source list
# fails the configuration.
add_test(NAME structure/include_arrows
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/include_arrows.cmake)
trovik_script_test(structure/source_lists source_lists.sh)
