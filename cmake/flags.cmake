# Compiler flags. Floating point must give the same bits in the native and the
# 32-bit Windows builds: no contraction into fused multiply-adds, SSE2 for all
# float and double arithmetic on i686, no fast-math anywhere.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffp-contract=off> $<$<COMPILE_LANGUAGE:C,CXX>:-Wall> $<$<COMPILE_LANGUAGE:C,CXX>:-Wextra>)
# Windows calls our callbacks (entry, window and thread procedures) with a stack
# aligned to 4 bytes only, so functions that need 16 realign it themselves.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "i686|i386|x86$" OR WIN32)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-msse2> $<$<COMPILE_LANGUAGE:C,CXX>:-mfpmath=sse>
                      $<$<COMPILE_LANGUAGE:C,CXX>:-mincoming-stack-boundary=2>)
endif()

# A Windows executable's header carries no link time, so that one commit
# builds the same bytes every time (the release's stripping sets its own).
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# Product code has neither exceptions nor run-time type information.
function(product_flags target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
endfunction()

set(FROSTLUMEN_SANITIZE "" CACHE STRING "address (with undefined) or thread")
if(FROSTLUMEN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(FROSTLUMEN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()

# Links the real replayer (the objects of PLAYER_AREAS) into a target.
function(link_player target)
  foreach(area ${PLAYER_AREAS})
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${area}>)
  endforeach()
endfunction()

# Native test helper: frostlumen_test(NAME SOURCES ... [OBJECTS ...] [LIBS ...] [CORPUS])
# CORPUS: the binary's tests whose names contain "Corpus" read the real modules
# (tests/corpus/corpus.h: CORPUS_MODULES in CORPUS_DIR, FROSTLUMEN_CORPUS_DIR);
# they need the corpus_present check to pass first.
function(frostlumen_test name)
  cmake_parse_arguments(T "CORPUS" "" "SOURCES;OBJECTS;LIBS;LABELS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  foreach(area ${T_OBJECTS})
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${area}>)
  endforeach()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${T_LIBS} pthread)
  include(GoogleTest)
  # Parameterised cases are named by their index or name generator, not by a
  # dump of their parameter bytes, so that names stay short and stable.
  if(T_CORPUS)
    target_compile_definitions(${name} PRIVATE CORPUS_DIR="${FROSTLUMEN_CORPUS_DIR}"
                               CORPUS_MODULES="${FROSTLUMEN_CORPUS_MODULES}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_FILTER "-*Corpus*"
                         PROPERTIES LABELS "${T_LABELS}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_FILTER "*Corpus*"
                         PROPERTIES LABELS "${T_LABELS}" FIXTURES_REQUIRED corpus)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
