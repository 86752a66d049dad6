# The benchmark as a smoke test: one quick run of every figure on X11 and on
# Wayland side by side, then a check that each figure came out. Include it
# from the top CMakeLists.txt. The benchmark starts its own test service on
# 127.0.0.1, so it measures clients built for that service's address (one per
# display, so that the two runs do not meet), whatever address this build is
# for. It needs the display-less harness that the end-to-end tests need
# (Xvfb, openbox, sway, dbus-run-session, Chromium) and the processors to
# itself. Not on the sanitizer build, which never runs it.
if(BRISQUEL_SANITIZE)
  return()
endif()
include(${CMAKE_SOURCE_DIR}/cmake/client_for_address.cmake)
set(bench_address "http://127.0.0.1:38517/")
set(bench_wayland_address "http://127.0.0.1:38518/")
add_client_for_address(brisquel_bench "${bench_address}")
add_client_for_address(brisquel_bench_wayland "${bench_wayland_address}")
add_test(NAME bench_smoke
  COMMAND ${CMAKE_COMMAND} -E env BENCH_BUILD=${CMAKE_BINARY_DIR}/bench
          bash ${CMAKE_SOURCE_DIR}/bench/smoke.sh ${CMAKE_BINARY_DIR}/bench
          $<TARGET_FILE:brisquel_bench> ${bench_address}
          $<TARGET_FILE:brisquel_bench_wayland> ${bench_wayland_address}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(bench_smoke PROPERTIES RUN_SERIAL TRUE TIMEOUT 900 LABELS bench)
