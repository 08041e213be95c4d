# Shared settings for our own targets. Third-party headers are included as
# SYSTEM so that their warnings never fail our build.

function(pawnstride_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Werror
    # g++ 12 reports false positives from inlined standard library code at -O2/-O3.
    $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict -Wno-stringop-overflow -Wno-array-bounds -Wno-maybe-uninitialized>)
endfunction()

# pawnstride_library(name SOURCES ... DEPS ...)
# One library per folder; DEPS encodes which layers it may use.
function(pawnstride_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  pawnstride_warnings(${name})
endfunction()

# pawnstride_test(name [SERIAL] SOURCES ... DEPS ...)
# SERIAL: the tests measure latency or load, so each runs with no other test
# beside it.
function(pawnstride_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;DEPS" ${ARGN})
  set(serial)
  if(ARG_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  pawnstride_warnings(${name})
  # Parameterised tests are named by their name generators; NO_PRETTY_VALUES
  # keeps the listing's "# GetParam() = ..." comment (for a case without a
  # printer, its bytes in hex) out of the CTest name.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "PAWNSTRIDE_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${serial})
  # The discovered tests take one environment entry; the test presets set
  # PAWNSTRIDE_BINARY_DIR (and the source folder again) for every test.
endfunction()

# Adds every folder below the current one that has a CMakeLists.txt, in name
# order, so that a new library or test folder needs no registration.
function(pawnstride_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
