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

# Native test helper:
#   frostlumen_test(NAME SOURCES ... [OBJECTS ...] [LIBS ...] [LABELS ...] [CORPUS])
# LABELS: the suite's labels, its folder's name and "slow" for a suite that
# takes seconds (the fast loop, ctest -LE 'wine|slow', leaves those out).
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
                         TEST_LIST ${name}_plain_tests)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_FILTER "*Corpus*"
                         TEST_LIST ${name}_corpus_tests PROPERTIES FIXTURES_REQUIRED corpus)
    set(lists ${name}_plain_tests ${name}_corpus_tests)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_LIST ${name}_plain_tests)
    set(lists ${name}_plain_tests)
  endif()
  # The discovery flattens a list given in its PROPERTIES (LABELS "a;b" would
  # set a property named b), so the labels are set by a script of their own
  # that CTest reads after the discovered tests, from the lists of their names.
  set(script "")
  foreach(list ${lists})
    string(APPEND script "if(${list})\n  set_tests_properties(\${${list}} PROPERTIES LABELS [==[${T_LABELS}]==])\nendif()\n")
  endforeach()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
endfunction()
