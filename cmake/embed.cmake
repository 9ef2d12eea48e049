# Turns a module file into a C++ source that holds it as a length-prefixed blob:
# a 32-bit little-endian byte count followed by the bytes, in initialised data.
# A missing file gives a blob of count 0 (nothing to play).
function(embed_module input output)
  set(depends)
  if(EXISTS ${input})
    set(depends ${input})
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -P ${CMAKE_SOURCE_DIR}/cmake/embed-run.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/embed-run.cmake ${depends}
    COMMENT "Embedding ${input}")
endfunction()
