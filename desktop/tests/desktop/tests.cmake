# Desktop tests, CTest label "desktop". Each Xvfb test runs the real program in its
# own X server and private D-Bus session, with its own HQ and home.

find_package(GTest REQUIRED)
add_executable(nimbrel_desktop_unit_test "${CMAKE_CURRENT_LIST_DIR}/unit_test.cpp")
target_link_libraries(nimbrel_desktop_unit_test PRIVATE nimbrel_desktop_lib GTest::gtest_main)
add_test(NAME desktop_unit COMMAND nimbrel_desktop_unit_test)
set_tests_properties(desktop_unit PROPERTIES LABELS desktop ENVIRONMENT "NIMBREL_UI_DIST=${NIMBREL_UI_DIST}")

foreach(name lifecycle failures installed instances watcher window_manager resilience)
    add_test(NAME desktop_${name}
        COMMAND xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session --
                /usr/bin/python3 "${CMAKE_CURRENT_LIST_DIR}/test_${name}.py")
    set_tests_properties(desktop_${name} PROPERTIES
        LABELS desktop
        TIMEOUT 420
        ENVIRONMENT "NIMBREL_DESKTOP_PROGRAM=$<TARGET_FILE:nimbrel-desktop>;NIMBREL_DESKTOP_DEV_PROGRAM=$<TARGET_FILE:nimbrel-desktop-dev>;NIMBREL_DESKTOP_BUILD_DIR=${CMAKE_BINARY_DIR};NIMBREL_UI_DIST=${NIMBREL_UI_DIST};QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu")
endforeach()

# The set-up script, with the package tools played by recording fakes.
add_test(NAME desktop_bootstrap COMMAND /usr/bin/python3 "${CMAKE_CURRENT_LIST_DIR}/../setup/test_bootstrap.py")
set_tests_properties(desktop_bootstrap PROPERTIES LABELS desktop TIMEOUT 60)
add_test(NAME desktop_run_script COMMAND /usr/bin/python3 "${CMAKE_CURRENT_LIST_DIR}/../setup/test_run.py")
set_tests_properties(desktop_run_script PROPERTIES LABELS desktop TIMEOUT 60)

# The program as a development build makes it, for the tests of that mode.
add_executable(nimbrel-desktop-dev "${NIMBREL_DESKTOP_DIR}/src/main.cpp")
target_compile_definitions(nimbrel-desktop-dev PRIVATE NIMBREL_DEV_BUILD)
target_link_libraries(nimbrel-desktop-dev PRIVATE nimbrel_desktop_lib)

# The benchmark's baseline program (scripts/bench-desktop).
add_executable(nimbrel-bench-bare-webview "${CMAKE_CURRENT_LIST_DIR}/bare_webview.cpp")
target_link_libraries(nimbrel-bench-bare-webview PRIVATE Qt6::Widgets Qt6::WebEngineWidgets)
