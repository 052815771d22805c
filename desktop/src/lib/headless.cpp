/*
 * Starts or stops the service without a window. On start it asks the supervisor for the frontend
 * configuration and prints a URL with the token in its fragment. It also prints a stop command
 * whose words are shell-quoted so they can be pasted back. Any failure is reported and becomes
 * exit status 1.
 */
#include "lib/headless.h"

#include <QCoreApplication>
#include <QUrl>
#include <cstdio>
#include <string>

#include "lib/app.h"
#include "lib/platform.h"
#include "supervisor/supervisor.h"

namespace nimbrel {
namespace {

int fail(const std::string& error) {
    report_failure(QString::fromStdString(error));
    return 1;
}

// A word the shell reads back unchanged.
std::string shell_quoted(const std::string& word) {
    // Each single quote becomes '\'' (close, escaped quote, reopen), so "it's" prints as
    // 'it'\''s'.
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

int run_headless(bool stop) {
    Supervisor supervisor(&resources_dir);
    if (stop) {
        const auto stopped = supervisor.stop();
        if (!stopped) return fail(stopped.error());
        std::printf("Nimbrel ZI Ver is stopped for the HQ %s.\n", stopped->hq.c_str());
        return 0;
    }
    const auto started = supervisor.start();
    if (!started) return fail(started.error());
    const auto config = supervisor.frontend_config();
    if (!config) return fail(config.error());
    // The token is percent-encoded because it is placed in the URL fragment after "token=".
    const QByteArray token = QUrl::toPercentEncoding(QString::fromStdString(config->token));
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    std::printf(
        "Nimbrel ZI Ver is running for the HQ %s.\n"
        "Open the workspace in a browser on this machine:\n\n"
        "    %s/#token=%s\n\n"
        "Stop it with:\n\n    %s --stop --hq %s\n\n(from the checkout: scripts/run --stop, with the same NIMBREL_HQ or "
        "--hq)\n",
        config->hq.c_str(), config->api_base.c_str(), token.constData(), shell_quoted(program).c_str(),
        shell_quoted(config->hq).c_str());
    return 0;
}

}  // namespace nimbrel
