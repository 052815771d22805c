# nimbrel-desktop: the Qt application (window, tray, notifications, host bridge,
# embedded UI) on top of nimbrel_core, its desktop tests (CTest label "desktop",
# run under Xvfb in a private D-Bus session) and its install rules.

set(CMAKE_AUTOMOC ON)
set(NIMBREL_DESKTOP_DIR "${CMAKE_CURRENT_LIST_DIR}/..")
get_filename_component(NIMBREL_DESKTOP_DIR "${NIMBREL_DESKTOP_DIR}" ABSOLUTE)

option(NIMBREL_DEV_BUILD "Development build: the main window loads the UI from the running service instead of the embedded UI" OFF)
option(NIMBREL_DESKTOP_TESTS "Build and register the desktop tests" ON)
set(NIMBREL_UI_DIST "${NIMBREL_DESKTOP_DIR}/../nimbrel-zi-ver/dist" CACHE PATH "The UI build output embedded into the program")

find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets WebEngineWidgets WebChannel DBus Network)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

# --- The embedded UI -----------------------------------------------------------
# nimbrel-embed-ui compresses every file of the UI build into a generated source.
# The glob is re-checked at every build, so a new UI build (new hashed names)
# regenerates it; a missing build fails the build with a message.
add_executable(nimbrel-embed-ui "${NIMBREL_DESKTOP_DIR}/src/lib/tools/embed_ui.cpp")
target_compile_features(nimbrel-embed-ui PRIVATE cxx_std_20)
target_link_libraries(nimbrel-embed-ui PRIVATE PkgConfig::BROTLI)

if(NOT EXISTS "${NIMBREL_UI_DIST}/index.html")
    message(WARNING "The UI build ${NIMBREL_UI_DIST} is missing: the desktop program will not build until it exists (make ui).")
endif()
file(GLOB_RECURSE NIMBREL_UI_FILES CONFIGURE_DEPENDS "${NIMBREL_UI_DIST}/*")
set(NIMBREL_EMBEDDED_UI "${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_ui_files.cpp")
add_custom_command(
    OUTPUT "${NIMBREL_EMBEDDED_UI}"
    COMMAND nimbrel-embed-ui "${NIMBREL_UI_DIST}" "${NIMBREL_EMBEDDED_UI}"
    DEPENDS nimbrel-embed-ui ${NIMBREL_UI_FILES}
    COMMENT "Embedding the UI build from ${NIMBREL_UI_DIST}"
    VERBATIM)

# --- The application library and program -------------------------------------------
add_library(nimbrel_desktop_lib STATIC
    src/lib/app.cpp
    src/lib/app_state.cpp
    src/lib/bridge.cpp
    src/lib/capability.cpp
    src/lib/commands.cpp
    src/lib/config_script.cpp
    src/lib/content.cpp
    src/lib/download_policy.cpp
    src/lib/embedded_ui.cpp
    src/lib/headless.cpp
    src/lib/link_policy.cpp
    src/lib/navigation_policy.cpp
    src/lib/platform_linux.cpp
    src/lib/scheme_handler.cpp
    src/lib/service_control.cpp
    src/lib/service_watcher.cpp
    src/lib/single_instance.cpp
    src/lib/tray.cpp
    src/lib/window.cpp
    "${NIMBREL_EMBEDDED_UI}")
target_include_directories(nimbrel_desktop_lib PUBLIC "${NIMBREL_DESKTOP_DIR}/src")
target_compile_options(nimbrel_desktop_lib PRIVATE -Wall -Wextra)
target_link_libraries(nimbrel_desktop_lib PUBLIC
    nimbrel_core Qt6::Widgets Qt6::WebEngineWidgets Qt6::WebChannel Qt6::DBus Qt6::Network PkgConfig::BROTLI)

set(NIMBREL_RESOURCES
    capabilities/main.json
    capabilities/permissions/allow-nimbrel-desktop-commands.json
    icons/icon.png
    src/lib/bridge.js)
set_source_files_properties(capabilities/main.json PROPERTIES QT_RESOURCE_ALIAS capabilities/main.json)
set_source_files_properties(capabilities/permissions/allow-nimbrel-desktop-commands.json
    PROPERTIES QT_RESOURCE_ALIAS capabilities/allow-nimbrel-desktop-commands.json)
set_source_files_properties(icons/icon.png PROPERTIES QT_RESOURCE_ALIAS icons/icon.png)
set_source_files_properties(src/lib/bridge.js PROPERTIES QT_RESOURCE_ALIAS bridge/bridge.js)
qt_add_resources(nimbrel_desktop_lib nimbrel_desktop_resources PREFIX / FILES ${NIMBREL_RESOURCES})

add_executable(nimbrel-desktop src/main.cpp)
target_link_libraries(nimbrel-desktop PRIVATE nimbrel_desktop_lib)
if(NIMBREL_DEV_BUILD)
    target_compile_definitions(nimbrel-desktop PRIVATE NIMBREL_DEV_BUILD)
endif()

# --- Tests and benchmark ----------------------------------------------------------
if(NIMBREL_DESKTOP_TESTS)
    include("${NIMBREL_DESKTOP_DIR}/tests/desktop/tests.cmake")
endif()

# --- Install: program, desktop entry, icons, bundled runtime ----------------------------
# Layout: PREFIX/bin/nimbrel-desktop with its resources in PREFIX/lib/nimbrel-desktop
# (holding desktop/sidecar/generated), so an installed copy runs the bundled service.
include(GNUInstallDirs)
install(TARGETS nimbrel-desktop RUNTIME DESTINATION bin)
set(NIMBREL_DESKTOP_ENTRY "${CMAKE_CURRENT_BINARY_DIR}/app.nimbrel.Nimbrel.desktop")
file(WRITE "${NIMBREL_DESKTOP_ENTRY}" "[Desktop Entry]
Type=Application
Name=Nimbrel
GenericName=AI firm workspace
Comment=Run your small firm of AI employees on this machine
Exec=nimbrel-desktop
Icon=app.nimbrel.Nimbrel
Terminal=false
Categories=Office;ProjectManagement;
StartupWMClass=nimbrel
")
install(FILES "${NIMBREL_DESKTOP_ENTRY}" DESTINATION share/applications)
foreach(icon "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256" "icon.png;512x512")
    list(GET icon 0 file)
    list(GET icon 1 size)
    install(FILES "${NIMBREL_DESKTOP_DIR}/icons/${file}" DESTINATION share/icons/hicolor/${size}/apps
        RENAME app.nimbrel.Nimbrel.png)
endforeach()
install(CODE "
    execute_process(COMMAND \"${CMAKE_COMMAND}\" -E env \"NIMBREL_UI_DIST=${NIMBREL_UI_DIST}\"
        \"${NIMBREL_DESKTOP_DIR}/sidecar/assemble\" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR \"desktop/sidecar/assemble failed\")
    endif()")
install(DIRECTORY "${NIMBREL_DESKTOP_DIR}/sidecar/generated/" DESTINATION lib/nimbrel-desktop/desktop/sidecar/generated
    USE_SOURCE_PERMISSIONS)
