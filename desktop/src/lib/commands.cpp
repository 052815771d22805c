#include "lib/commands.h"

#include <QStringList>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "lib/app_state.h"
#include "lib/platform.h"
#include "supervisor/json_text.h"

namespace nimbrel {
namespace {

using Json = nlohmann::ordered_json;

// Texts the core hands out are already valid UTF-8; replacing keeps a stray
// byte from failing (and poisoning) a command that has done its work.
CommandReply ok(const Json& value) {
    return {true, compact_json(value), {}};
}
CommandReply fail(std::string text) {
    return {false, {}, std::move(text)};
}

template <class T>
CommandReply reply(const Result<T>& result) {
    if (!result) return fail(result.error());
    return ok(Json(result.value()));
}

// A command's own work, given its arguments already read and the lock held.
using Operation = std::function<CommandReply(Supervisor&)>;

// Runs the operation under the AppState lock; a poisoned lock fails the call
// and runs nothing.
CommandReply with_supervisor(AppState* state, const Operation& operation) {
    if (state == nullptr) return fail("Nimbrel desktop state is not ready");
    auto guard = state->supervisor.lock();
    if (!guard) return fail(kPoisonedLock);
    return operation(**guard);
}

CommandReply open_path(const std::filesystem::path& path) {
    const QString error = open_with_default_app(path);
    if (!error.isEmpty()) return fail(error.toStdString());
    return ok(nullptr);
}

std::string argument_error(const QString& command, std::string_view key, std::string_view problem) {
    return "invalid args `" + std::string(key) + "` for command `" + command.toStdString() +
           "`: " + std::string(problem);
}

}  // namespace

bool is_known_command(const QString& name) {
    static const QStringList names = {
        QStringLiteral("desktop_status"), QStringLiteral("desktop_runtime_config"), QStringLiteral("start_nimbrel"),
        QStringLiteral("stop_nimbrel"),   QStringLiteral("restart_nimbrel"),        QStringLiteral("open_hq_folder"),
        QStringLiteral("reveal_report"),  QStringLiteral("open_runtime_log"),       QStringLiteral("copy_diagnostics"),
    };
    return names.contains(name);
}

CommandReply run_command(AppState* state, const QString& name, const std::string& args_json) {
    const Json args = Json::parse(args_json.empty() ? "{}" : args_json, nullptr, false);
    if (!args.is_object()) return fail("invalid args for command `" + name.toStdString() + "`: expected an object");

    if (name == QLatin1String("desktop_status")) {
        return with_supervisor(state, [](Supervisor& s) { return ok(Json(s.status())); });
    }
    if (name == QLatin1String("desktop_runtime_config")) {
        return with_supervisor(state, [](Supervisor& s) { return reply(s.frontend_config()); });
    }
    if (name == QLatin1String("start_nimbrel")) {
        std::optional<std::filesystem::path> hq;
        if (const auto it = args.find("hq"); it != args.end() && !it->is_null()) {
            if (!it->is_string()) return fail(argument_error(name, "hq", "expected a string or null"));
            hq = std::filesystem::path(it->get<std::string>());
        }
        return with_supervisor(state, [&](Supervisor& s) { return reply(s.start(hq)); });
    }
    if (name == QLatin1String("stop_nimbrel")) {
        return with_supervisor(state, [](Supervisor& s) { return reply(s.stop()); });
    }
    if (name == QLatin1String("restart_nimbrel")) {
        return with_supervisor(state, [](Supervisor& s) { return reply(s.restart()); });
    }
    if (name == QLatin1String("open_hq_folder")) {
        return with_supervisor(state, [](Supervisor& s) { return open_path(s.hq()); });
    }
    if (name == QLatin1String("reveal_report")) {
        const auto it = args.find("path");
        if (it == args.end()) return fail(argument_error(name, "path", "missing required key path"));
        if (!it->is_string()) return fail(argument_error(name, "path", "expected a string"));
        const std::filesystem::path relative(it->get<std::string>());
        return with_supervisor(state, [&](Supervisor& s) {
            const auto hq = s.hq();
            const auto target = ensure_inside_hq(hq, relative);
            if (!target) return fail(target.error());
            return open_path(*target);
        });
    }
    if (name == QLatin1String("open_runtime_log")) {
        return with_supervisor(state, [](Supervisor& s) { return open_path(hq_web_log(s.hq())); });
    }
    if (name == QLatin1String("copy_diagnostics")) {
        return with_supervisor(state, [](Supervisor& s) { return ok(Json(s.diagnostics())); });
    }
    return fail("command " + name.toStdString() + " not found");
}

}  // namespace nimbrel
