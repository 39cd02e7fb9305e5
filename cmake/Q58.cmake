# Project-wide build helpers: warnings, sanitizers, test and fuzz targets.

set(Q58_WARNINGS -Wall -Wextra)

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

# q58_fuzzer(NAME SOURCE ... LIBS ... CORPUS dir): a libFuzzer target when the compiler is clang,
# else a replay driver. Either way ctest replays the corpus; with libFuzzer it also fuzzes
# for a few seconds.
function(q58_fuzzer name)
    cmake_parse_arguments(A "" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
    if(NOT A_SECONDS)
        set(A_SECONDS 5)
    endif()
    add_executable(${name} ${A_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    q58_warnings(${name})
    set(work ${CMAKE_BINARY_DIR}/fuzz/${name})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        add_test(NAME ${name}
                 COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                         sh -c "rm -rf '${work}' && mkdir -p '${work}' && exec \"$0\" -max_total_time=${A_SECONDS} -rss_limit_mb=2048 -print_final_stats=0 '${work}' '${A_CORPUS}'"
                         $<TARGET_FILE:${name}>)
    else()
        target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp)
        add_test(NAME ${name} COMMAND ${name} ${A_CORPUS})
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT 120 ENVIRONMENT "${Q58_TEST_ENV}")
endfunction()
