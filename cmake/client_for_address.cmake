# Another build of the client for another service address, for tests that
# need a client built for an address of their own whatever address this
# build is for. Only the generated address file differs from the client's
# sources, so it costs one more compile of it and a link.
include_guard(GLOBAL)

function(add_client_for_address target address)
  set(brisquel_address "${address}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/service_address.cpp.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}_service_address.cpp @ONLY)
  get_target_property(client_dir brisquel SOURCE_DIR)
  get_target_property(client_sources brisquel SOURCES)
  set(sources ${CMAKE_CURRENT_BINARY_DIR}/${target}_service_address.cpp)
  foreach(source IN LISTS client_sources)
    if(source MATCHES "service_address\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${client_dir})
    list(APPEND sources ${source})
  endforeach()
  add_executable(${target} ${sources})
  foreach(property LINK_LIBRARIES COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES)
    get_target_property(value brisquel ${property})
    if(value)
      set_property(TARGET ${target} PROPERTY ${property} "${value}")
    endif()
  endforeach()
endfunction()
