# Small helpers so that a library, a test or a benchmark takes a few lines.

# tav_library(<name> SOURCES ... [LINKS ...] [PCH ...])
# Defines the static library tav_<name>; its headers are included as "<folder>/<file>.h"
# relative to src/.
function(tav_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PCH" ${ARGN})
    add_library(tav_${name} STATIC ${ARG_SOURCES})
    target_include_directories(tav_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tav_${name} PUBLIC ${ARG_LINKS})
    if(ARG_PCH)
        target_precompile_headers(tav_${name} PRIVATE ${ARG_PCH})
    endif()
endfunction()

# tav_test(<name> SOURCES ... [LINKS ...])
# One GoogleTest executable tav_<name>_test, registered with CTest. Widget tests run
# on the offscreen platform.
function(tav_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_executable(tav_${name}_test ${ARG_SOURCES})
    target_link_libraries(tav_${name}_test PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
    add_test(NAME ${name} COMMAND tav_${name}_test --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAV_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        TIMEOUT 600)
endfunction()

# tav_benchmark(<name> SOURCES ... [LINKS ...])
function(tav_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark)
endfunction()
