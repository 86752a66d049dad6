# The benchmark as a smoke test: one quick run of every figure against the
# client built here, then a check that each figure came out. Include it from
# the tests' CMakeLists.txt. It needs the display-less harness that the
# end-to-end tests need (Xvfb, openbox, dbus-run-session, Chromium) and the
# test service's port, so it runs alone.
add_test(NAME bench_smoke
  COMMAND ${CMAKE_COMMAND} -E env
          BENCH_BRISQUEL=$<TARGET_FILE:brisquel>
          BENCH_URL=${brisquel_address}
          BENCH_BUILD=${CMAKE_BINARY_DIR}/bench
          sh -c "bash '${CMAKE_SOURCE_DIR}/bench/run.sh' --quick --out '${CMAKE_BINARY_DIR}/bench/results' && /usr/bin/python3 '${CMAKE_SOURCE_DIR}/bench/check_results.py' '${CMAKE_BINARY_DIR}/bench/results/latest.json'"
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(bench_smoke PROPERTIES RUN_SERIAL TRUE TIMEOUT 900)
