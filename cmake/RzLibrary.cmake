# rz_library(<target> DEPS <libs...> [ALONE <files...>] [WINDOWS]): a static library of every .cpp under
# the calling folder. Sub-folders that hold a CMakeLists.txt of their own are left to it. The files compile in batches
# (rz_unity_batches, RZ_LIBRARY_UNITY_BATCH), formed when the calling CMakeLists.txt ends, so that a file
# given compile options or definitions of its own there (after this call) stays a translation unit of its
# own. Names at file scope (helpers in an unnamed namespace, static functions and constants,
# using-directives) must therefore not clash between the files of one library; a file whose names do is
# listed in ALONE. The headers join the sources, so that moc finds every Q_OBJECT class whatever file
# includes it. WINDOWS marks a library of windows and controls over Qt Widgets: it takes
# RZ_WINDOWS_COMPILE_OPTIONS after the build's options.
function(rz_library target)
  cmake_parse_arguments(ARG "WINDOWS" "" "DEPS;ALONE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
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
  if(ARG_WINDOWS)
    target_compile_options(${target} PRIVATE ${RZ_WINDOWS_COMPILE_OPTIONS})
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL rz_batch_library_sources [[${target}]] [[${ARG_ALONE}]])")
endfunction()

# How many files of a library one translation unit holds (1: every file alone).
set(RZ_LIBRARY_UNITY_BATCH 6 CACHE STRING "Library files compiled together in one translation unit (1: each alone)")

# rz_batch_library_sources(<target> <alone>): the deferred half of rz_library: the library's C++ files,
# but those named in <alone> and those with compile options, flags or definitions of their own, regrouped
# into batches.
function(rz_batch_library_sources target alone)
  get_target_property(sources ${target} SOURCES)
  set(cpp)
  set(rest)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME)
    get_source_file_property(options ${source} COMPILE_OPTIONS)
    get_source_file_property(flags ${source} COMPILE_FLAGS)
    get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
    if(source MATCHES "\\.cpp$")
      list(APPEND cpp ${source})
      if(options OR flags OR definitions)
        list(APPEND alone ${name})
      endif()
    else()
      list(APPEND rest ${source})
    endif()
  endforeach()
  rz_unity_batches(cpp ${target} ${RZ_LIBRARY_UNITY_BATCH} SOURCES ${cpp} ALONE ${alone})
  set_property(TARGET ${target} PROPERTY SOURCES ${cpp} ${rest})
endfunction()

# rz_unity_batches(<out_var> <target> <batch size> SOURCES <files...> [ALONE <names...>]): the sources
# grouped into translation units of up to <batch size> files each, so that the headers they share
# (GoogleTest, Qt, the libraries') are parsed and their inline code compiled once per batch instead of once
# per file. Each batch is a file generated under the build folder that includes its members by their path
# from the top of the tree (never an absolute path, so that ccache hits across checkouts in different
# folders). A file named in ALONE, and a file that declares Qt objects (moc includes its output into it),
# stays a translation unit of its own. The members stay in the target as sources that are not compiled, for
# editors. A batch size of 1 or less compiles every file alone.
function(rz_unity_batches out_var target batch)
  cmake_parse_arguments(ARG "" "" "SOURCES;ALONE" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(batch LESS_EQUAL 1)
    set(${out_var} ${sources} PARENT_SCOPE)
    return()
  endif()
  list(SORT sources)
  set(alone)
  set(members)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME)
    file(STRINGS ${source} qt_object REGEX "Q_OBJECT|Q_GADGET")
    if(qt_object OR name IN_LIST ARG_ALONE)
      list(APPEND alone ${source})
    else()
      list(APPEND members ${source})
    endif()
  endforeach()
  list(LENGTH members count)
  if(count LESS 2)
    set(${out_var} ${sources} PARENT_SCOPE)
    return()
  endif()
  set(batches)
  set(index 0)
  set(in_batch 0)
  set(content "")
  foreach(source ${members})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    math(EXPR count "${count} - 1")
    if(in_batch EQUAL batch OR count EQUAL 0)
      set(unity ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity/batch_${index}.cpp)
      file(GENERATE OUTPUT ${unity} CONTENT "// Generated: one translation unit of ${target}.\n${content}")
      list(APPEND batches ${unity})
      math(EXPR index "${index} + 1")
      set(in_batch 0)
      set(content "")
    endif()
  endforeach()
  set_source_files_properties(${members} PROPERTIES HEADER_FILE_ONLY ON)
  # GCC warns of a class whose base lives in an unnamed namespace (a fixture of TEST_F) when the class is
  # defined in an included file, never in the file it compiles; in a batch every member is included.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${batches} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  endif()
  set(${out_var} ${alone} ${batches} ${members} PARENT_SCOPE)
endfunction()

# How many test files one translation unit of a suite holds (1: every file alone): most suites compile as
# one. The headers a suite's files share cost more than their own code at -O0: the shell's 32 batched test
# files compiled in 82 s as four units, 45 s as two and 36 s as one.
set(RZ_TEST_UNITY_BATCH 32 CACHE STRING "Test files compiled together in one translation unit (1: each alone)")
# Options of the test suites' own files, after the build's (the ci and sanitizer presets compile them with
# -O0, the libraries under test keeping the build's optimisation: a test batch compiles in about half the
# time, and the tests spend their time in the libraries).
set(RZ_TEST_COMPILE_OPTIONS "" CACHE STRING "Compile options of the test suites' files, after the build's")
# Options of the window libraries' files (rz_library WINDOWS), after the build's. The sanitizer presets
# compile them with -O0: their tests spend their time in Qt, which is not instrumented, while clang's
# AddressSanitizer and UndefinedBehaviorSanitizer at -O1 took 40 % longer to compile them.
set(RZ_WINDOWS_COMPILE_OPTIONS "" CACHE STRING "Compile options of the window libraries' files, after the build's")

# How CTest runs a suite: 0, test by test, each in a process of its own; N, the whole suite in N processes
# (GoogleTest's shards, named <suite>/shard_<i>_of_<N>). The ASan build runs whole suites: there a process's
# start and the leak check at its end cost more than most tests (the controls' suite took 100 s test by test
# and 37 s whole). The ThreadSanitizer build does not: a program Qt starts shares the test's memory until it
# execs, and what the sanitizer does in it there confuses the parent's record of locks for the rest of the
# process (races reported on fields read and written under one mutex, in the tests after the first start).
set(RZ_TEST_SHARDS 0 CACHE STRING "0: each test in a process of its own; N: each suite whole, in N processes")
# Suites that run whole, in four processes, where RZ_TEST_SHARDS is 0: the ThreadSanitizer build names them.
# There a process's start costs half a second of CPU, more than most of their tests. The tests of such a suite
# that start a program through Qt or fork (rz_test_suite's OWN_PROCESS) keep a process each.
set(RZ_WHOLE_SUITES "" CACHE STRING "Suites run whole in four processes even where RZ_TEST_SHARDS is 0")

# rz_test_suite(<name> DEPS <libs...> [LABELS <labels...>] [ALONE <files...>] [OWN_PROCESS <patterns...>]):
# one GoogleTest executable of every .cpp in the calling folder (not recursive), registered with CTest test by
# test. The files compile in batches (rz_unity_batches), so names at file scope (helpers in an unnamed
# namespace, static functions, fixtures, using-directives) must not clash between the files of one suite; a
# file whose names do is listed in ALONE and compiles by itself. OWN_PROCESS names (as GoogleTest patterns,
# "Fixture.*") the tests that start a program through Qt or fork: where the suite runs whole under
# ThreadSanitizer (RZ_WHOLE_SUITES) they keep a process each, left out of the whole runs.
function(rz_test_suite name)
  cmake_parse_arguments(ARG "" "SHARDS" "DEPS;LABELS;ALONE;OWN_PROCESS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  list(LENGTH sources files)
  rz_unity_batches(sources ${name} ${RZ_TEST_UNITY_BATCH} SOURCES ${sources} ALONE ${ARG_ALONE})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${RZ_TEST_COMPILE_OPTIONS})
  # sox dithers every 16-bit file it writes with noise from a random seed, so a test input made by sox
  # would differ from run to run; -R seeds it the same way every time.
  if(RZ_TEST_SHARDS GREATER 0)
    rz_test_suite_shards(${name} "${ARG_LABELS}" ${RZ_TEST_SHARDS} ${files})
    return()
  endif()
  set(props PROPERTIES ENVIRONMENT "SOX_OPTS=-R")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(name IN_LIST RZ_WHOLE_SUITES)
    list(JOIN ARG_OWN_PROCESS ":" own)
    set(shards 4)
    if(ARG_SHARDS)
      set(shards ${ARG_SHARDS})
    endif()
    rz_test_suite_shards(${name} "${ARG_LABELS}" ${shards} ${files} EXCLUDING "${own}")
    if(own)
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${own}" ${props})
    endif()
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${props})
endfunction()

# The suite's <shards> shards: each process runs every <shards>-th test; a GTEST_FILTER in CTest's
# environment chooses among them as --gtest_filter would. EXCLUDING: patterns (joined by ':') of tests that
# no shard runs.
function(rz_test_suite_shards name labels shards files)
  cmake_parse_arguments(ARG "" "EXCLUDING" "" ${ARGN})
  set(command ${name})
  if(ARG_EXCLUDING)
    set(command sh ${CMAKE_SOURCE_DIR}/cmake/RunExcluding.sh "${ARG_EXCLUDING}" $<TARGET_FILE:${name}>)
  endif()
  foreach(index RANGE 1 ${shards})
    set(shard ${name}/shard_${index}_of_${shards})
    math(EXPR gtest_index "${index} - 1")
    add_test(NAME ${shard} COMMAND ${command} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    # A suite of more files runs longer: its shards start before those of smaller suites when CTest knows
    # no times of a previous run, so that the run does not end on one long shard with the other cores idle.
    set_tests_properties(${shard} PROPERTIES TIMEOUT 3600 COST ${files}
      ENVIRONMENT "SOX_OPTS=-R;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${gtest_index}")
    if(labels)
      set_tests_properties(${shard} PROPERTIES LABELS "${labels}")
    endif()
  endforeach()
endfunction()

# rz_fuzz_target(<name> <source> DEPS <libs...>): a libFuzzer target in the fuzz build; elsewhere the same
# entry point joins the replay program (fuzz/CMakeLists.txt), which runs it on the files named on its
# command line after its name.
function(rz_fuzz_target name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(RZ_FUZZ)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    set_property(GLOBAL APPEND PROPERTY RZ_FUZZ_REPLAY_NAMES ${name})
    set_property(GLOBAL APPEND PROPERTY RZ_FUZZ_REPLAY_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    set_property(GLOBAL APPEND PROPERTY RZ_FUZZ_REPLAY_DEPS ${ARG_DEPS})
  endif()
endfunction()

# rz_fuzz_seeds_test(<fuzz target> <folder under fuzz/>): the target's seed files replayed as the test
# <target>_seeds, in the builds that make the replay program (RZ_FUZZ_REPLAYS); elsewhere nothing.
function(rz_fuzz_seeds_test target folder)
  if(NOT TARGET fuzz_replays)
    return()
  endif()
  get_property(names GLOBAL PROPERTY RZ_FUZZ_REPLAY_NAMES)
  if(NOT target IN_LIST names)
    message(FATAL_ERROR "no fuzz target ${target}")
  endif()
  file(GLOB seeds ${CMAKE_SOURCE_DIR}/fuzz/${folder}/seeds/*)
  add_test(NAME ${target}_seeds COMMAND fuzz_replays ${target} ${seeds})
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

