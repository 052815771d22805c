#pragma once

// Process entry for the desktop shell: builds the application, runs setup once
// the event loop is ready, and runs the loop until the app ends.

#include <QString>

namespace nimbrel {

// Product identity, fixed at build time.
inline constexpr char kProductName[] = "Nimbrel";
inline constexpr char kProductVersion[] = "0.1.0";
inline constexpr char kAppIdentifier[] = "app.nimbrel.Nimbrel";
inline constexpr char kPackageName[] = "nimbrel-desktop";
inline constexpr char kTrayId[] = "nimbrel";

// Where the window's UI comes from: the pages built into the program, or,
// in a development build, the running service.
enum class UiSource { embedded, service };

// Runs the application; returns its exit code once it has ended.
int run(int& argc, char** argv, UiSource ui_source = UiSource::embedded);

// Reports on standard error that the application could not run, and why.
void report_failure(const QString& error);

}  // namespace nimbrel
