# Probe benchmarks (run.sh): the real probers and store, driven by probe_bench.cpp.
add_executable(probe_bench ${CMAKE_CURRENT_LIST_DIR}/probe_bench.cpp ${CMAKE_SOURCE_DIR}/core/version.cpp)
target_link_libraries(probe_bench PRIVATE trovik_raw_icmp)
add_executable(probe_bench_noadmin ${CMAKE_CURRENT_LIST_DIR}/probe_bench.cpp ${CMAKE_SOURCE_DIR}/core/version.cpp)
target_link_libraries(probe_bench_noadmin PRIVATE trovik_echo_icmp)
# The machine's own wake-up lateness on a fixed schedule, the floor under the pacing figures.
add_executable(wake_floor ${CMAKE_CURRENT_LIST_DIR}/wake_floor.cpp)
target_link_libraries(wake_floor PRIVATE trovik_common)
