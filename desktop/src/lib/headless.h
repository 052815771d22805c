#pragma once

// The workspace without a display: start (or reuse) the service for the HQ
// the desktop would use and say where a browser on this machine finds it, or
// stop it. No window, tray or notification.

namespace nimbrel {

// "--headless" starts or reuses the service and prints the workspace's URL
// (the token in its fragment) and how to stop it; "--stop" stops it. Returns
// the exit status: 0, or 1 after printing the error.
int run_headless(bool stop);

}  // namespace nimbrel
