# The host's header-only libraries (nlohmann-json, CLI11) in a cross build: their packages name
# the host's include folder, whose C headers are not the target's. Their own headers are copied
# into a folder of the build and the targets pointed there.
function(rt_stage_host_headers target subfolder)
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(staged ${PROJECT_BINARY_DIR}/host-headers/${target})
  string(REPLACE "::" "_" staged ${staged})
  foreach(dir ${dirs})
    if(EXISTS ${dir}/${subfolder})
      file(COPY ${dir}/${subfolder} DESTINATION ${staged})
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staged})
endfunction()

rt_stage_host_headers(nlohmann_json::nlohmann_json nlohmann)
rt_stage_host_headers(CLI11::CLI11 CLI)
