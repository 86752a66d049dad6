# The benchmark as a smoke test: one quick run of every figure, then a check
# that each figure came out. Include it from the top CMakeLists.txt. The
# benchmark starts its own test service on 127.0.0.1, so it measures a client
# built for that service's address, whatever address this build is for. It
# needs the display-less harness that the end-to-end tests need (Xvfb,
# openbox, dbus-run-session, Chromium) and a fixed port, so it runs alone.
include(${CMAKE_SOURCE_DIR}/cmake/client_for_address.cmake)
set(bench_address "http://127.0.0.1:38517/")
add_client_for_address(brisquel_bench "${bench_address}")
add_test(NAME bench_smoke
  COMMAND ${CMAKE_COMMAND} -E env
          BENCH_BRISQUEL=$<TARGET_FILE:brisquel_bench>
          BENCH_URL=${bench_address}
          BENCH_BUILD=${CMAKE_BINARY_DIR}/bench
          sh -c "bash '${CMAKE_SOURCE_DIR}/bench/run.sh' --quick --out '${CMAKE_BINARY_DIR}/bench/results' && /usr/bin/python3 '${CMAKE_SOURCE_DIR}/bench/check_results.py' '${CMAKE_BINARY_DIR}/bench/results/latest.json'"
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(bench_smoke PROPERTIES RUN_SERIAL TRUE TIMEOUT 900)
# The same quick run on a headless sway, for the client and the floor: the
# start-up and memory figures on Wayland. As root the run drops to an
# unprivileged user, which then owns its results directory.
add_test(NAME bench_smoke_wayland
  COMMAND ${CMAKE_COMMAND} -E env
          BENCH_BRISQUEL=$<TARGET_FILE:brisquel_bench>
          BENCH_URL=${bench_address}
          BENCH_BUILD=${CMAKE_BINARY_DIR}/bench
          sh -c "bash '${CMAKE_SOURCE_DIR}/bench/run.sh' --quick --wayland --out '${CMAKE_BINARY_DIR}/bench/results-wayland' && /usr/bin/python3 '${CMAKE_SOURCE_DIR}/bench/check_results.py' '${CMAKE_BINARY_DIR}/bench/results-wayland/latest.json'"
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(bench_smoke_wayland PROPERTIES RUN_SERIAL TRUE TIMEOUT 900 LABELS wayland)
