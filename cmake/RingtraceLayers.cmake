# The layers' headers are included as "<layer>/Name.h". Each layer has an include root of its
# own in the build tree that holds only that layer (a link to its folder), and a target sees
# the roots of the layers it links and no others: an include against the arrows of the design
# does not compile.
function(rt_layer_headers target layer)
  set(root ${PROJECT_BINARY_DIR}/layers/${layer})
  if(NOT IS_SYMLINK ${root}/${layer})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer} ${root}/${layer} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
