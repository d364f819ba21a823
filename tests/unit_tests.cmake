include(GoogleTest)

# Shared test main: offscreen platform unless told otherwise, one QApplication.
add_library(qn_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/support/test_main.cpp)
target_link_libraries(qn_test_main PUBLIC GTest::gtest GTest::gmock Qt6::Widgets Qt6::Test QCoro6::Core)
target_include_directories(qn_test_main PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)

# With QN_UNIT_TESTS_IN_ONE_PROCESS set (the sanitizer build), each binary is one test
# that runs all its cases in one process: a case that leaves something behind for the
# next, or a fixture's teardown, faults there, and not in a process of the case's own.
if(QN_UNIT_TESTS_IN_ONE_PROCESS)
    find_program(QN_SYMBOLIZER NAMES llvm-symbolizer-19 llvm-symbolizer REQUIRED)
    # Halt at the first fault. No leak check: a case that ends while a coroutine waits
    # never frees that frame, which is no fault.
    set(qn_unit_asan halt_on_error=1 abort_on_error=0 detect_leaks=0
        detect_stack_use_after_return=1 check_initialization_order=1 strict_init_order=1)
    set(qn_unit_ubsan halt_on_error=1 print_stacktrace=1)
    list(JOIN qn_unit_asan : qn_unit_asan)
    list(JOIN qn_unit_ubsan : qn_unit_ubsan)
endif()

# qn_add_test(<name> SOURCES ... LIBS ... [DBUS] [SCREENS]): one test executable of a room.
# DBUS tests run under their own session bus. SCREENS tests build views: every icon
# they draw must have its own drawings (support/shown_icons).
function(qn_add_test name)
    cmake_parse_arguments(T "DBUS;SCREENS" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE qn_test_main ${T_LIBS})
    if(T_SCREENS)
        target_link_libraries(${name} PRIVATE qn_test_shown_icons)
    endif()
    if(T_DBUS)
        set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR dbus-run-session --)
    endif()
    if(QN_UNIT_TESTS_IN_ONE_PROCESS)
        add_test(NAME ${name}_in_one_process COMMAND ${name})
        # All of a binary's cases, instrumented, in one run.
        set_tests_properties(${name}_in_one_process PROPERTIES TIMEOUT 600 ENVIRONMENT
            "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=${qn_unit_asan};UBSAN_OPTIONS=${qn_unit_ubsan};ASAN_SYMBOLIZER_PATH=${QN_SYMBOLIZER}")
        return()
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()
