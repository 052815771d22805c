// Prints what a status reading and a reusing start cost, each measured against a bare
// loopback TCP connect in the same run, so the figures compare across machines.
//
//   nimbrel_core_bench [iterations]      (default 2000; start runs a quarter as often)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "supervisor/supervisor.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A service stand-in on a free loopback port: answers the preflight as a compatible
// service does and closes every connection, one at a time.
class CompatibleServer {
   public:
    // Binding the zeroed address means port 0 on loopback, so the kernel picks a free port and
    // getsockname reads it back; a backlog of 512 lets connects queue while the single thread
    // handles one at a time. Any failure ends the process.
    CompatibleServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 512) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("listen");
            std::exit(1);
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Shutdown wakes the blocked accept so that serve sees the flag and returns; the join comes
    // before close so that the thread never uses a closed descriptor.
    ~CompatibleServer() {
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }

   private:
    // Reads until the blank line that ends the headers, or until end of stream or an error, and
    // answers only if some bytes came. A bare_connect client sends nothing and closes, so it gets
    // no reply.
    void serve() {
        static const std::string response =
            "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: nimbrel://localhost\r\n"
            "Access-Control-Allow-Headers: x-nimbrel-token\r\nConnection: close\r\n\r\n";
        while (!stopping_) {
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            if (!request.empty()) (void)!::write(client, response.data(), response.size());
            ::close(client);
        }
    }

    int fd_ = -1;
    std::uint16_t port_ = 0;
    // Atomic because the destructor sets it on the main thread while serve reads it on its own
    // thread.
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

bool bare_connect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

struct Figures {
    double median_us;
    double mean_us;
};

// Runs iterations/10+1 untimed warm-up calls first (201 for 2000), then times each call and exits
// on the first failure. The median is the sorted element at size/2, index 1000 of 2000, the upper
// of the two middle values. Needs iterations above zero.
Figures measure(int iterations, const std::function<bool()>& operation) {
    for (int i = 0; i < iterations / 10 + 1; ++i) operation();  // warm up
    std::vector<double> samples;
    samples.reserve(iterations);
    for (int i = 0; i < iterations; ++i) {
        const auto begin = Clock::now();
        if (!operation()) {
            std::fprintf(stderr, "operation failed at iteration %d\n", i);
            std::exit(1);
        }
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
    }
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], std::accumulate(samples.begin(), samples.end(), 0.0) / samples.size()};
}

}  // namespace

int main(int argc, char** argv) {
    // A missing or non-numeric argument still ends up at 10 or more, since atoi gives 0 there;
    // start then runs iterations/4, so 2 runs at the floor of 10.
    const int iterations = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    ::unsetenv("NIMBREL_DESKTOP_DEBUG_LOG");

    // mkdtemp fills in the XXXXXX in the string's own buffer; NIMBREL_HQ then points the
    // Supervisor at this fresh directory.
    std::string pattern = (fs::temp_directory_path() / "nimbrel-bench-XXXXXX").string();
    const fs::path hq = ::mkdtemp(pattern.data());
    ::setenv("NIMBREL_HQ", hq.c_str(), 1);

    CompatibleServer server;
    fs::create_directories(nimbrel::runtime_dir(hq));
    std::ofstream(nimbrel::port_file(hq)) << server.port() << "\n";
    std::ofstream(nimbrel::pid_file(hq)) << ::getpid() << "\n";

    nimbrel::Supervisor supervisor;
    const Figures connect = measure(iterations, [&] { return bare_connect(server.port()); });
    // Counts as a failure, which ends the run, unless the status reports the service alive.
    const Figures status = measure(iterations, [&] { return supervisor.status().alive; });
    const Figures start = measure(iterations / 4, [&] {
        const auto started = supervisor.start();
        return started.has_value() && started->alive;
    });
    // Checked before remove_all deletes the HQ; a desktop log there means a service command ran,
    // which also makes the exit code 1.
    const bool no_command_ran = !fs::exists(nimbrel::desktop_log_path(hq));
    fs::remove_all(hq);

    std::printf("supervisor core benchmark, loopback, %d iterations (%d for start)\n", iterations, iterations / 4);
    std::printf("  %-40s median %8.1f us   mean %8.1f us\n", "bare loopback TCP connect (baseline)", connect.median_us,
                connect.mean_us);
    // Each ratio divides a median by the connect median, so for example 180 us against 60 us
    // prints 3.00.
    std::printf("  %-40s median %8.1f us   mean %8.1f us   = %5.2f x connect\n", "status, service alive",
                status.median_us, status.mean_us, status.median_us / connect.median_us);
    std::printf("  %-40s median %8.1f us   mean %8.1f us   = %5.2f x connect\n", "start, compatible service running",
                start.median_us, start.mean_us, start.median_us / connect.median_us);
    std::printf("  start ran no service command: %s\n", no_command_ran ? "yes" : "NO");
    return no_command_ran ? 0 : 1;
}
