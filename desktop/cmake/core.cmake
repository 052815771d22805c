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
    src/supervisor/diagnostics.cpp
    src/supervisor/launch_command.cpp
    src/supervisor/probe.cpp
    src/supervisor/run_command.cpp
    src/supervisor/supervisor.cpp)
target_include_directories(nimbrel_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_features(nimbrel_core PUBLIC cxx_std_20)
target_compile_definitions(nimbrel_core PRIVATE NIMBREL_DEV_ROOT="${NIMBREL_DEV_ROOT}")
target_compile_options(nimbrel_core PRIVATE -Wall -Wextra)
target_link_libraries(nimbrel_core PUBLIC Threads::Threads nlohmann_json::nlohmann_json)
