# Another build of the client for another service address, for tests that
# need a client built for an address of their own whatever address this
# build is for. Only the generated address file differs from the client's
# sources, so it costs one compile of it and a link.
include_guard(GLOBAL)

function(add_client_for_address target address)
  set(brisquel_address "${address}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/service_address.cpp.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}_service_address.cpp @ONLY)
  add_executable(${target} $<TARGET_OBJECTS:brisquel_main>
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}_service_address.cpp)
  target_link_libraries(${target} PRIVATE brisquel_platform)
endfunction()
