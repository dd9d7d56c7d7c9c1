# Small helpers so that a library, a test or a benchmark takes a few lines.

include(GoogleTest)

# The headers nearly every file of a Qt-using target includes, directly or through its own
# headers. Such a target compiles them once into a precompiled header instead of in every file.
set(TAV_QT_PCH
    <QByteArray> <QHash> <QList> <QMap> <QObject> <QString> <QStringList> <nlohmann/json.hpp>
    <functional> <memory> <optional> <string> <vector>)
set(TAV_TEST_PCH <gmock/gmock.h> <gtest/gtest.h>)

# Test programs are compiled with -Og: their code is set-up and assertions, and at -O2 with full
# debug information GCC took twice as long over it (the libraries under test keep -O2). GCC's
# maybe-uninitialized check gives false alarms at -Og; the libraries keep it at -O2.
set(TAV_TEST_COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-Og>
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)

# _tav_shared_pch(<name> HEADERS ... LINKS ... [OPTIONS ...])
# The precompiled header of one kind, built once by the object library <name> and reused
# (REUSE_FROM) by every target of that kind instead of each target building its own copy. The
# headers in it read none of the definitions that differ between those targets (QT_*_LIB and
# the test paths are read by QtTest alone), and GCC refuses a header built with other options
# (-Winvalid-pch with -Werror), so a mismatch fails the build rather than slowing it.
function(_tav_shared_pch name)
    if(TARGET ${name})
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "HEADERS;LINKS;OPTIONS" ${ARGN})
    set(source ${CMAKE_BINARY_DIR}/shared_pch/${name}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Carries a precompiled header shared by targets.\n")
    add_library(${name} OBJECT ${source})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS})
    target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
endfunction()

# True in <out> when one of the links is Qt or one of our libraries that uses Qt.
function(_tav_uses_qt out)
    set(uses OFF)
    foreach(link IN LISTS ARGN)
        if(link MATCHES "^Qt6::")
            set(uses ON)
        elseif(TARGET ${link})
            get_target_property(qt ${link} TAV_USES_QT)
            if(qt)
                set(uses ON)
            endif()
        endif()
    endforeach()
    set(${out} ${uses} PARENT_SCOPE)
endfunction()

# tav_library(<name> SOURCES ... [LINKS ...] [PCH ...])
# Defines the static library tav_<name>; its headers are included as "<folder>/<file>.h"
# relative to src/. A library that uses Qt shares the common precompiled header unless PCH names
# its own (PCH <QtWidgets> is shared too).
function(tav_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PCH" ${ARGN})
    add_library(tav_${name} STATIC ${ARG_SOURCES})
    target_include_directories(tav_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tav_${name} PUBLIC ${ARG_LINKS})
    _tav_uses_qt(uses_qt ${ARG_LINKS})
    set_target_properties(tav_${name} PROPERTIES TAV_USES_QT ${uses_qt})
    if(ARG_PCH STREQUAL "<QtWidgets>")
        _tav_shared_pch(tav_pch_widgets HEADERS <QtWidgets> LINKS Qt6::Widgets)
        target_precompile_headers(tav_${name} REUSE_FROM tav_pch_widgets)
    elseif(ARG_PCH)
        target_precompile_headers(tav_${name} PRIVATE ${ARG_PCH})
    elseif(uses_qt)
        _tav_shared_pch(tav_pch_qt HEADERS ${TAV_QT_PCH} LINKS Qt6::Core nlohmann_json::nlohmann_json)
        target_precompile_headers(tav_${name} REUSE_FROM tav_pch_qt)
    endif()
endfunction()

# tav_test(<name> SOURCES ... [LINKS ...] [PCH ...] [PROPERTIES ...])
# One GoogleTest executable tav_<name>_test. Every case in it is a CTest test of its own,
# named "<name>.<Suite>.<Case>" and run in a process of its own, so that `ctest -R` picks
# cases and `ctest -j` runs them side by side. PROPERTIES are CTest properties for every case.
#
# A program that uses Qt shares the common precompiled header with GoogleTest's added, unless
# PCH names its own.
#
# The program runs the same started directly from the build folder: it knows the source folder
# (TAV_TEST_SOURCE_DIR), and Qt draws on the offscreen platform unless QT_QPA_PLATFORM says
# otherwise. A program may bring its own main() (widget tests making a QApplication); without
# one, GoogleTest's is used. The cases are listed when CTest runs, not at build time.
function(tav_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PCH;PROPERTIES" ${ARGN})
    set(target tav_${name}_test)
    add_executable(${target} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/test_environment.cpp)
    target_link_libraries(${target} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
    # The build's own paths reach the program through its environment (test_environment.cpp),
    # not through definitions on every file: objects then do not depend on where the checkout
    # lies, and checkouts side by side share the compiler cache.
    set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/test_environment.cpp
        TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_DEFINITIONS
        "TAV_TEST_SOURCE_DIR=\"${PROJECT_SOURCE_DIR}\";TAV_BUILD_ASSET_DIR=\"${CMAKE_BINARY_DIR}/assets\";TAV_GALLERY_DIR=\"${CMAKE_BINARY_DIR}/gallery\";TAV_SERVER_BINARY=\"${CMAKE_BINARY_DIR}/bin/tavrino-server\"")
    # Helpers every test program may share (e.g. zone_guard.h).
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(${target} PRIVATE ${TAV_TEST_COMPILE_OPTIONS})
    _tav_uses_qt(uses_qt ${ARG_LINKS})
    if(ARG_PCH)
        target_precompile_headers(${target} PRIVATE ${ARG_PCH})
    elseif(uses_qt)
        _tav_shared_pch(tav_pch_test HEADERS ${TAV_QT_PCH} ${TAV_TEST_PCH}
            LINKS Qt6::Core nlohmann_json::nlohmann_json GTest::gtest GTest::gmock
            OPTIONS ${TAV_TEST_COMPILE_OPTIONS})
        target_precompile_headers(${target} REUSE_FROM tav_pch_test)
    endif()
    gtest_discover_tests(${target}
        TEST_PREFIX "${name}."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()

# tav_benchmark(<name> SOURCES ... [LINKS ...])
function(tav_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark)
endfunction()
