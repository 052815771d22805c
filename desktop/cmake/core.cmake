# nimbrel_core: the runtime supervisor core (src/paths, src/supervisor) as a static library.
# Standard C++20, POSIX, Threads and nlohmann_json only, no Qt, so it is tested headless;
# consumers include "paths/paths.h" and "supervisor/supervisor.h" from desktop/src.
# Tests: one GoogleTest program per unit in tests/core, CTest label "core" (scripts/test-core),
# run against fixture programs in tests/core/fixtures. Benchmark: nimbrel_core_bench (scripts/bench-core).

option(NIMBREL_CORE_TESTS "Build the supervisor core's tests" ON)
option(NIMBREL_CORE_BENCH "Build the supervisor core's benchmark" ON)

find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)

add_library(nimbrel_core STATIC
    src/paths/paths.cpp
    src/paths/text.cpp
    src/supervisor/cancellation.cpp
    src/supervisor/diagnostics.cpp
    src/supervisor/launch_command.cpp
    src/supervisor/probe.cpp
    src/supervisor/restart_policy.cpp
    src/supervisor/run_command.cpp
    src/supervisor/supervisor.cpp)
target_include_directories(nimbrel_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_features(nimbrel_core PUBLIC cxx_std_20)
target_compile_definitions(nimbrel_core PRIVATE NIMBREL_DEV_ROOT="${NIMBREL_DEV_ROOT}")
target_compile_options(nimbrel_core PRIVATE -Wall -Wextra)
target_link_libraries(nimbrel_core PUBLIC Threads::Threads nlohmann_json::nlohmann_json)

if(NIMBREL_CORE_TESTS)
    find_package(GTest REQUIRED)

    # Plays the service's command-line program and server in the tests.
    add_executable(nimbrel_fake_service tests/core/fixtures/fake_service.cpp)
    target_compile_features(nimbrel_fake_service PRIVATE cxx_std_20)
    target_link_libraries(nimbrel_fake_service PRIVATE Threads::Threads)

    # Builds every core test program: scripts/test-core asks for this target alone.
    add_custom_target(core_tests)
    foreach(unit paths launch_command run_command probe supervisor diagnostics restart_policy)
        add_executable(core_${unit}_test tests/core/${unit}_test.cpp)
        target_link_libraries(core_${unit}_test PRIVATE nimbrel_core GTest::gtest GTest::gtest_main)
        target_compile_definitions(core_${unit}_test PRIVATE
            NIMBREL_FAKE_SERVICE="$<TARGET_FILE:nimbrel_fake_service>")
        add_dependencies(core_${unit}_test nimbrel_fake_service)
        add_dependencies(core_tests core_${unit}_test)
        add_test(NAME core.${unit} COMMAND core_${unit}_test)
        set_tests_properties(core.${unit} PROPERTIES LABELS core TIMEOUT 180)
    endforeach()
endif()

if(NIMBREL_CORE_BENCH)
    add_executable(nimbrel_core_bench bench/core_bench.cpp)
    target_link_libraries(nimbrel_core_bench PRIVATE nimbrel_core)
endif()
