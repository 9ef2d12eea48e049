# Native builds: the three pictures of assets/ built into the platform library
# as the stand-in for the executable's bitmap resources (ids 100, 101, 102).
# A picture that does not exist yet gives a null entry; adding one reconfigures.
set(bitmap_files font.bmp backdrop.bmp dots.bmp)
set(bitmap_source ${CMAKE_BINARY_DIR}/generated/bitmaps.cpp)
set(bitmap_text "// Generated from assets/*.bmp at configure time.\n#include <cstdint>\n\n")
set(bitmap_entries)
set(bitmap_depends)
set(bitmap_index 0)
foreach(file ${bitmap_files})
  set(path ${CMAKE_SOURCE_DIR}/assets/${file})
  if(EXISTS ${path})
    string(APPEND bitmap_text
      "asm(\".section .rodata\\n.balign 4\\nbuiltinBitmap${bitmap_index}:\\n.incbin \\\"${path}\\\"\\n.previous\\n\");\n"
      "extern \"C\" const uint8_t builtinBitmap${bitmap_index}[] asm(\"builtinBitmap${bitmap_index}\");\n")
    list(APPEND bitmap_entries "builtinBitmap${bitmap_index}")
    list(APPEND bitmap_depends ${path})
  else()
    list(APPEND bitmap_entries "nullptr")
  endif()
  math(EXPR bitmap_index "${bitmap_index} + 1")
endforeach()
list(JOIN bitmap_entries ", " bitmap_list)
string(APPEND bitmap_text "\nextern const uint8_t* const builtinBitmapFiles[3] = {${bitmap_list}};\n")
file(CONFIGURE OUTPUT ${bitmap_source} CONTENT "${bitmap_text}" @ONLY)
target_sources(platform PRIVATE ${bitmap_source})
set_property(SOURCE ${bitmap_source} APPEND PROPERTY OBJECT_DEPENDS ${bitmap_depends})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets ${bitmap_depends})
