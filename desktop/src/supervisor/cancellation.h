#pragma once

// Lets another thread end a supervisor operation at once: a command it waits
// for is killed and reaped, and a readiness wait stops. Quitting the app uses
// it so that a restart in the background never holds the exit up.

#include <atomic>
#include <chrono>

#include "paths/posix.h"

namespace nimbrel {

class Cancellation {
   public:
    Cancellation();

    // Thread-safe; the first call counts, later ones change nothing.
    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // Readable once cancelled, for poll(); -1 when the descriptor could not be made.
    int fd() const { return event_.get(); }
    // Sleeps for the duration or until cancelled; false when cancelled.
    bool sleep_for(std::chrono::milliseconds duration) const;

   private:
    std::atomic<bool> cancelled_{false};
    UniqueFd event_;
};

inline constexpr char kCancelledText[] = "Nimbrel is quitting; the service command was abandoned.";

}  // namespace nimbrel
