#include "supervisor/cancellation.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cstdint>
#include <thread>

namespace nimbrel {

Cancellation::Cancellation() : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void Cancellation::cancel() {
    if (cancelled_.exchange(true)) return;
    if (!event_) return;
    const std::uint64_t one = 1;
    // Non-blocking, and the counter cannot overflow from one write.
    [[maybe_unused]] const auto written = ::write(event_.get(), &one, sizeof one);
}

bool Cancellation::sleep_for(std::chrono::milliseconds duration) const {
    if (cancelled()) return false;
    if (!event_) {
        std::this_thread::sleep_for(duration);
        return !cancelled();
    }
    pollfd watched{event_.get(), POLLIN, 0};
    // A signal may cut the sleep short; that is no harm to a polling loop.
    ::poll(&watched, 1, static_cast<int>(duration.count()));
    return !cancelled();
}

}  // namespace nimbrel
