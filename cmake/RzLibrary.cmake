# rz_library(<target> DEPS <libs...>): a static library of every .cpp under the calling folder.
# Sub-folders that hold a CMakeLists.txt of their own are left to it.
function(rz_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB_RECURSE own_lists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(own_list ${own_lists})
    get_filename_component(own_dir ${own_list} DIRECTORY)
    foreach(source ${sources})
      string(FIND "${source}" "${own_dir}/" at)
      if(at EQUAL 0)
        list(REMOVE_ITEM sources ${source})
      endif()
    endforeach()
  endforeach()
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# rz_test_suite(<name> DEPS <libs...>): one GoogleTest executable of every .cpp in the calling folder
# (not recursive), registered with CTest test by test.
function(rz_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  # sox dithers every 16-bit file it writes with noise from a random seed, so a test input made by sox
  # would differ from run to run; -R seeds it the same way every time.
  set(props PROPERTIES ENVIRONMENT "SOX_OPTS=-R")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${props})
endfunction()

# rz_fuzz_target(<name> <source> DEPS <libs...>): a libFuzzer target in the fuzz build; elsewhere the same
# entry point behind a small main that replays the files named on its command line.
function(rz_fuzz_target name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  if(RZ_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE fuzz_replay_main)
  endif()
endfunction()

# rz_add_subdirectories(): adds every immediate sub-folder that has a CMakeLists.txt, in name order, so that a
# new suite, tool, benchmark or fuzz target joins the build without editing a shared list.
function(rz_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# rz_give_every_program_the_sanitizer_settings(): the sanitizers' settings for outside libraries
# (tests/support/SanitizerSuppressions.cpp) join every executable of the build: test suites, tools, fuzz
# targets and the program itself, so that a tool started by a test is judged by the same list. A static
# library would not bring them in (nothing calls them), so the file is compiled into each program.
function(rz_give_every_program_the_sanitizer_settings)
  set(pending ${CMAKE_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${children})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/SanitizerSuppressions.cpp)
      endif()
    endforeach()
  endwhile()
endfunction()
