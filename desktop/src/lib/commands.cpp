#include "lib/commands.h"

#include <QString>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "lib/app_state.h"
#include "lib/platform.h"
#include "lib/service_control.h"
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

// A command's handler, given its arguments as an object; it calls done once.
using Handler = std::function<void(AppState* state, const QString& name, const Json& args, const CommandDone& done)>;

// A command that answers at once, given its arguments.
Handler at_once(std::function<CommandReply(AppState* state, const QString& name, const Json& args)> run) {
    return [run = std::move(run)](AppState* state, const QString& name, const Json& args, const CommandDone& done) {
        done(run(state, name, args));
    };
}

// A command without arguments: its operation under the lock.
Handler without_args(Operation operation) {
    return at_once([operation = std::move(operation)](AppState* state, const QString&, const Json&) {
        return with_supervisor(state, operation);
    });
}

using PersonOperation = std::function<void(AppState&, PersonDone)>;

// A start, restart or stop the person asked for; nothing means a poisoned lock.
void person_reply(AppState* state, const PersonOperation& run, const CommandDone& done) {
    if (state == nullptr) return done(fail("Nimbrel desktop state is not ready"));
    run(*state,
        [done](std::optional<Result<StackStatus>> outcome) { done(outcome ? reply(*outcome) : fail(kPoisonedLock)); });
}

void start_nimbrel(AppState* state, const QString& name, const Json& args, const CommandDone& done) {
    std::optional<std::filesystem::path> hq;
    if (const auto it = args.find("hq"); it != args.end() && !it->is_null()) {
        if (!it->is_string()) return done(fail(argument_error(name, "hq", "expected a string or null")));
        hq = std::filesystem::path(it->get<std::string>());
    }
    person_reply(
        state, [hq](AppState& s, PersonDone finished) { person_start(s, hq, std::move(finished)); }, done);
}

void stop_nimbrel(AppState* state, const QString&, const Json&, const CommandDone& done) {
    person_reply(state, person_stop, done);
}

void restart_nimbrel(AppState* state, const QString&, const Json&, const CommandDone& done) {
    person_reply(state, person_restart, done);
}

CommandReply reveal_report(AppState* state, const QString& name, const Json& args) {
    const auto it = args.find("path");
    if (it == args.end()) return fail(argument_error(name, "path", "missing required key path"));
    if (!it->is_string()) return fail(argument_error(name, "path", "expected a string"));
    const std::filesystem::path relative(it->get<std::string>());
    return with_supervisor(state, [&](Supervisor& s) {
        const auto target = ensure_inside_hq(s.hq(), relative);
        if (!target) return fail(target.error());
        return open_path(*target);
    });
}

// Every command by name: the one list both dispatch and is_known_command read.
const std::map<QString, Handler>& command_table() {
    static const std::map<QString, Handler> table{
        {QStringLiteral("desktop_status"), without_args([](Supervisor& s) { return ok(Json(s.status())); })},
        {QStringLiteral("desktop_runtime_config"),
         without_args([](Supervisor& s) { return reply(s.frontend_config()); })},
        {QStringLiteral("start_nimbrel"), start_nimbrel},
        {QStringLiteral("stop_nimbrel"), stop_nimbrel},
        {QStringLiteral("restart_nimbrel"), restart_nimbrel},
        {QStringLiteral("open_hq_folder"), without_args([](Supervisor& s) { return open_path(s.hq()); })},
        {QStringLiteral("reveal_report"), at_once(reveal_report)},
        {QStringLiteral("open_runtime_log"), without_args([](Supervisor& s) { return open_path(hq_web_log(s.hq())); })},
        {QStringLiteral("copy_diagnostics"), without_args([](Supervisor& s) { return ok(Json(s.diagnostics())); })},
    };
    return table;
}

}  // namespace

bool is_known_command(const QString& name) {
    return command_table().contains(name);
}

void dispatch_host_command(AppState* state, const QString& name, const std::string& args_json, CommandDone done) {
    const Json args = Json::parse(args_json.empty() ? "{}" : args_json, nullptr, false);
    if (!args.is_object()) {
        return done(fail("invalid args for command `" + name.toStdString() + "`: expected an object"));
    }
    const auto found = command_table().find(name);
    if (found == command_table().end()) return done(fail("command " + name.toStdString() + " not found"));
    found->second(state, name, args, done);
}

CommandReply run_host_command(AppState* state, const QString& name, const std::string& args_json) {
    CommandReply answer = fail("command " + name.toStdString() + " did not answer at once");
    dispatch_host_command(state, name, args_json, [&answer](const CommandReply& reply) { answer = reply; });
    return answer;
}

}  // namespace nimbrel
