// What idle links cost: 16 plain links logged in with the library's own set-up and
// left idle. The gateway emulator runs as a process of its own, so the figures are
// the console's alone. Reported: CPU of this process per link, in percent of one core
// (goal: below 0.5), and resident memory per link.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GstTestSupport.h"
#include "nox/AudioDevices.h"
#include "nox/AudioRenderer.h"
#include "nox/ShowMsgBox.h"
#include "nox/VoIPManager.h"

// POSIX leaves the declaration of this variable to the program; it hands the child the environment
// of this process.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// Counts the first link too, which is logged in before the memory baseline is taken.
constexpr int kLinks = 16;
constexpr auto kIdle = 10s;
constexpr const char* kUser = "dispatcher";
constexpr const char* kPassword = "secret";

/// The emulator program, started with its own users file; stopped with SIGTERM.
class EmulatorProcess {
public:
    // A failing step returns early and leaves the port at 0, which is how the benchmark learns
    // that the start failed. The destructor still cleans up whatever was reached by then, be it
    // the users file alone or a child that never printed its line.
    EmulatorProcess() {
        char users[] = "/tmp/nox-idle-users-XXXXXX";
        const int fd = ::mkstemp(users);
        if (fd < 0) return;
        usersFile_ = users;
        const std::string line = std::string(kUser) + " " + kPassword + " 5 1\n";
        (void)!::write(fd, line.data(), line.size());
        ::close(fd);

        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, through which it reports
        // the port it listens on.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args{NOX_GATEWAY_EMULATOR, "--users", usersFile_, "--model", "2"};
        // The pointers refer to the strings in `args`, so `args` must stay unchanged until the
        // spawn has returned. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, NOX_GATEWAY_EMULATOR, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            // After a failed spawn the content of the pid is unspecified; -1 keeps the destructor
            // from signalling some other process.
            pid_ = -1;
            ::close(out[0]);
            return;
        }
        // "listening on 127.0.0.1:PORT, RTP on N"
        FILE* text = ::fdopen(out[0], "r");
        char buffer[256] = {};
        // Blocks until the child prints its first line. The write end is closed in this process by
        // now, so a child that exits silently gives end of file and a null result, not an endless
        // wait.
        if (text != nullptr && std::fgets(buffer, sizeof buffer, text) != nullptr) {
            std::sscanf(buffer, "listening on 127.0.0.1:%d", &port_);
        }
        if (text != nullptr) std::fclose(text);
    }
    ~EmulatorProcess() {
        // The guard matters: kill with -1 would signal every process this user may signal. The
        // wait then reaps the child, so the users file is removed only when its reader is gone.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (!usersFile_.empty()) ::unlink(usersFile_.c_str());
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string usersFile_;
};

// User plus system time of all threads of this process; the emulator is a child and is not
// included. For example 1 s and 200000 us of user time with 0 s and 50000 us of system time give
// 1.25.
double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads the status file word by word and skips the rest of a line whose key does not match. A line
// such as "VmRSS: 5120 kB" gives 5120; without one the result is 0.
double residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

void BM_SixteenIdlePlainLinks(benchmark::State& state) {
    nox::test::initGstreamer();
    // A live test source and a synchronised fakesink keep the pace of real devices without needing
    // sound hardware. They are set before the first login because the graphs are built during it.
    nox::AudioDevices devices = nox::audioDevices();
    devices.captureDescription = "audiotestsrc is-live=true samplesperbuffer=960";
    devices.sinkDescription = "fakesink sync=true";
    nox::setAudioDevices(devices);
    // Declared before the links, so on an early return the managers are destroyed while their
    // gateway still runs.
    EmulatorProcess emulator;
    if (emulator.port() == 0) {
        state.SkipWithError("the emulator did not start");
        return;
    }
    // One link first, so that the libraries and plugins it loads are not counted per link.
    std::vector<std::unique_ptr<nox::VoIPManager>> links;
    const auto logIn = [&] {
        auto manager = std::make_unique<nox::VoIPManager>();
        const nox::ReturnValue result =
            manager->connect(kUser, kPassword, in_addr{htonl(INADDR_LOOPBACK)}, emulator.port(), false,
                             ShowMsgBox::None, AudioRenderer::System, false, nullptr, nullptr, 0);
        // Kept even when the login failed, so the manager lives until the benchmark returns.
        links.push_back(std::move(manager));
        return result.getCode() == nox::Success;
    };
    if (!logIn()) {
        state.SkipWithError("the first link did not log in");
        return;
    }
    std::this_thread::sleep_for(1s);
    const double rssBefore = residentKiB();
    for (int i = 1; i < kLinks; ++i) {
        if (!logIn()) {
            state.SkipWithError("a link did not log in");
            return;
        }
    }
    std::this_thread::sleep_for(2s);  // the graphs settle
    const double rssAfter = residentKiB();

    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        const auto began = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kIdle);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const double cpu = processCpuSeconds() - cpuBefore;
        state.SetIterationTime(seconds);
        // With 0.8 s of processor time over 10 s, all links together take 8 percent of a core and
        // each of the 16 takes 0.5.
        state.counters["cpu_percent_per_link"] = 100.0 * cpu / seconds / kLinks;
        state.counters["cpu_percent_all"] = 100.0 * cpu / seconds;
    }
    // The first link was logged in before the baseline, so the growth belongs to the other 15.
    state.counters["rss_kib_per_link"] = (rssAfter - rssBefore) / (kLinks - 1);
    state.counters["rss_kib_total"] = rssAfter;
    for (auto& link : links) link->disconnect();
}
// One iteration is a whole idle period, so repeating it would only add waiting. Manual time
// reports the measured length of that period, without the logins before it.
BENCHMARK(BM_SixteenIdlePlainLinks)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
