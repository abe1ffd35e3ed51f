# Shared build helpers: warnings, sanitizers and folder-globbing targets, so that adding a
# source file never needs an edit to a shared list.
include_guard(GLOBAL)

if(NOT TANDORIX_THIRD_PARTY)
  find_package(PkgConfig REQUIRED)
endif()
find_package(Threads REQUIRED)

function(tandorix_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
                         -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # The project's warning set is gcc's; these clang-only ones flag code that is meant so (a
    # split SQL literal, a field used only in debug builds, init overloads of widgets). Clang
    # builds: the fuzz targets and the Android NDK.
    target_compile_options(${target} PRIVATE -Wno-string-concatenation -Wno-unused-private-field
                           -Wno-overloaded-virtual)
  endif()
endfunction()

if(TANDORIX_SANITIZE)
  # float-cast-overflow is not part of GCC's "undefined": files from outside carry numbers that
  # are converted to integers, so it is asked for by name.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

if(TANDORIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TANDORIX_FUZZ needs clang (CC=clang CXX=clang++), libFuzzer is clang's")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined
                      -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/ubsan-ignore.txt)
  add_link_options(-fsanitize=address,undefined)
endif()

# tandorix_glob_library(NAME DIR ...): a static library of every .cpp below the folders.
function(tandorix_glob_library name)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    message(FATAL_ERROR "${name}: no sources under ${ARGN}")
  endif()
  add_library(${name} STATIC ${sources})
  tandorix_warnings(${name})
endfunction()

# tandorix_test_folder(NAME DIR LABEL libs...): one GoogleTest executable of every .cpp in DIR,
# its cases registered with CTest under LABEL.
function(tandorix_test_folder name dir label)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  tandorix_warnings(${name})
  if("tandorix_test_support" IN_LIST ARGN)
    # The support's main starts and stops an engine around every test; with the game linked,
    # the game's teardown runs first.
    target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock)
    if("tandorix_game" IN_LIST ARGN)
      target_sources(${name} PRIVATE
        ${PROJECT_SOURCE_DIR}/tests/support/game/GameTeardownAfterEachTest.cpp)
    endif()
  else()
    target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    TANDORIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TANDORIX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
endfunction()
