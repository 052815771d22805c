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

// Runs the application; returns its exit code once it has ended.
int run(int& argc, char** argv);

// Reports on standard error that the application could not run, and why.
void report_failure(const QString& error);

}  // namespace nimbrel
