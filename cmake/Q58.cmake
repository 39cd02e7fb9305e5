# Project-wide build helpers: warnings, sanitizers, test and fuzz targets.

set(Q58_WARNINGS -Wall -Wextra)
# gcc 12 at -O3 warns of an overlapping memcpy inside std::string's operator+ with a literal on
# the left (a known false positive of its -Wrestrict); it drowns the real warnings of a Release
# build, so it is switched off there for that compiler only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND Q58_WARNINGS -Wno-restrict)
endif()

if(Q58_SANITIZE)
    set(Q58_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
    add_compile_options(${Q58_SAN_FLAGS})
    add_link_options(${Q58_SAN_FLAGS})
endif()

# Warnings for the project's own targets.
function(q58_warnings target)
    target_compile_options(${target} PRIVATE ${Q58_WARNINGS})
endfunction()

# q58_library(NAME SOURCES ... LIBS ...): one static library per subsystem.
function(q58_library name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_LIBS})
    q58_warnings(${name})
endfunction()

set(Q58_TEST_ENV
    "QT_QPA_PLATFORM=offscreen"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "Q58_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    "Q58_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "Q58_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")

# q58_test(NAME SOURCES ... LIBS ... [QT] [TIMEOUT s]): one GoogleTest program, run by ctest.
# QT gives the program a QApplication on the offscreen platform.
function(q58_test name)
    cmake_parse_arguments(A "QT" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    if(A_QT)
        target_link_libraries(${name} PRIVATE q58_test_main_qt)
    else()
        target_link_libraries(${name} PRIVATE q58_test_main)
    endif()
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
    q58_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${Q58_TEST_ENV}")
endfunction()

# q58_fuzz_copy(LIB OUT): a copy of the project library LIB (and of the project libraries it
# links) compiled with libFuzzer's coverage instrumentation, so that a fuzz target sees the
# branches of the code under test and not only its own. The copies serve the fuzz targets only;
# the programs and the unit tests keep linking the plain libraries.
function(q58_fuzz_copy lib out)
    set(copy ${lib}_fuzz)
    if(NOT TARGET ${copy})
        get_target_property(dir ${lib} SOURCE_DIR)
        get_target_property(sources ${lib} SOURCES)
        set(absolute)
        foreach(s IN LISTS sources)
            cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} OUTPUT_VARIABLE a)
            list(APPEND absolute ${a})
        endforeach()
        get_target_property(links ${lib} LINK_LIBRARIES)
        if(NOT links)
            set(links)
        endif()
        q58_fuzz_copies("${links}" copied_links)
        add_library(${copy} STATIC EXCLUDE_FROM_ALL ${absolute})
        target_include_directories(${copy} PUBLIC ${CMAKE_SOURCE_DIR})
        target_link_libraries(${copy} PUBLIC ${copied_links})
        target_compile_options(${copy} PRIVATE -fsanitize=fuzzer-no-link)
        q58_warnings(${copy})
    endif()
    set(${out} ${copy} PARENT_SCOPE)
endfunction()

# q58_fuzz_copies(LIBS OUT): LIBS with each project library replaced by its instrumented copy.
function(q58_fuzz_copies libs out)
    set(result)
    foreach(l IN LISTS libs)
        if(TARGET ${l} AND l MATCHES "^q58_")
            q58_fuzz_copy(${l} l_copy)
            list(APPEND result ${l_copy})
        else()
            list(APPEND result ${l})
        endif()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# q58_fuzzer(NAME SOURCE ... LIBS ... CORPUS dir): a libFuzzer target when the compiler is clang,
# else a replay driver. The project libraries it links are instrumented copies (q58_fuzz_copy);
# the dictionary of the input format's tokens lies beside the corpus folder, as <corpus>.dict.
# The test replays every input of the corpus once; fuzzing is a separate, longer run:
#   tests/NAME -dict=<corpus>.dict -max_total_time=600 <work folder> <corpus>
function(q58_fuzzer name)
    cmake_parse_arguments(A "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    q58_warnings(${name})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        q58_fuzz_copies("${A_LIBS}" libs)
        target_link_libraries(${name} PRIVATE ${libs})
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        # Every corpus file is passed by name, so libFuzzer runs each once and stops.
        add_test(NAME ${name}
                 COMMAND sh -c "exec \"$0\" -rss_limit_mb=2048 \"$1\"/*"
                         $<TARGET_FILE:${name}> ${A_CORPUS})
    else()
        target_link_libraries(${name} PRIVATE ${A_LIBS})
        target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp)
        add_test(NAME ${name} COMMAND ${name} ${A_CORPUS})
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT 120 ENVIRONMENT "${Q58_TEST_ENV}")
endfunction()
