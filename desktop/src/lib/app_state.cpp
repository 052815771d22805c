#include "lib/app_state.h"

#include <utility>

namespace nimbrel {

void AppState::when_supervisor_free(std::function<void()> work) {
    if (background_work_) {
        waiting_.push_back(std::move(work));
        return;
    }
    work();
}

void AppState::set_background_work(bool running) {
    background_work_ = running;
    if (running) return;
    // Work may queue more work or start another background restart: take the list first.
    std::vector<std::function<void()>> ready = std::exchange(waiting_, {});
    for (std::size_t i = 0; i < ready.size(); ++i) {
        if (background_work_) {
            waiting_.insert(waiting_.begin(), ready.begin() + static_cast<std::ptrdiff_t>(i), ready.end());
            return;
        }
        ready[i]();
    }
}

}  // namespace nimbrel
