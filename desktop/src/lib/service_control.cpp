#include "lib/service_control.h"

#include "lib/app_state.h"
#include "lib/service_watcher.h"
#include "lib/window.h"

namespace nimbrel {
namespace {

template <class Operation>
std::optional<Result<StackStatus>> start_for_person(AppState& state, Operation operation) {
    if (state.watcher != nullptr) state.watcher->person_started();
    auto guard = state.supervisor.lock();
    if (!guard) return std::nullopt;
    Result<StackStatus> started = operation(**guard);
    if (started) hand_page_new_config(**guard);
    return started;
}

}  // namespace

std::optional<Result<StackStatus>> person_start(AppState& state, std::optional<std::filesystem::path> hq) {
    return start_for_person(state, [&](Supervisor& s) { return s.start(std::move(hq)); });
}

std::optional<Result<StackStatus>> person_restart(AppState& state) {
    return start_for_person(state, [](Supervisor& s) { return s.restart(); });
}

std::optional<Result<StackStatus>> person_stop(AppState& state) {
    if (state.watcher != nullptr) state.watcher->person_stopped();
    auto guard = state.supervisor.lock();
    if (!guard) return std::nullopt;
    return (*guard)->stop();
}

}  // namespace nimbrel
