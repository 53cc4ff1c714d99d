// Measures, from outside and the same way for every program, the time from starting a program to its
// first window being mapped on the X display, the processor time it used until then, and its peak
// memory once that window has painted.
//   startup_probe RUNS [--remove FILE]... PROGRAM...
// Needs DISPLAY (scripts/bench.sh starts an Xvfb). The programs are started in turn, RUNS times each
// after one unmeasured warm-up run, so that both see the same cache and machine state.
// Each program is killed once measured, so it leaves behind what its normal end removes, such as
// Ravlen's single-instance lock; the next start would then take the road of a start after a crash
// (a stale lock to judge and take over). Each FILE given is removed before every start.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample
{
    double milliseconds = 0;
    double cpuMilliseconds = 0; // time on a processor, all threads: load on the machine hardly moves it
    long peakKib = 0;
    std::string title; // of the window that was mapped, to show which window was measured
};

long peakRssKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Time the program's threads have run on a processor so far, from the scheduler's own count.
double cpuMilliseconds(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (!folder)
        return -1;
    long long nanoseconds = 0;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
        long long onCpu = 0;
        if (schedstat >> onCpu)
            nanoseconds += onCpu;
    }
    closedir(folder);
    return double(nanoseconds) / 1e6;
}

std::string windowTitle(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_get_property_cookie_t cookie
        = xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return {};
    const std::string title(static_cast<const char*>(xcb_get_property_value(reply)),
                            size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return title;
}

// The window mapped first, or 0 when none was mapped before the deadline.
xcb_window_t waitForMap(xcb_connection_t* connection, Clock::time_point deadline)
{
    while (Clock::now() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (!event) {
            if (xcb_connection_has_error(connection))
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        xcb_window_t mapped = 0;
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (!map->override_redirect)
                mapped = map->window;
        }
        std::free(event);
        if (mapped)
            return mapped;
    }
    return 0;
}

bool runOnce(xcb_connection_t* connection, const char* program, Sample* sample)
{
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return false;
    const xcb_window_t mapped = waitForMap(connection, start + std::chrono::seconds(20));
    const Clock::time_point shown = Clock::now();
    sample->cpuMilliseconds = cpuMilliseconds(pid);
    if (mapped)
        sample->title = windowTitle(connection, mapped);
    // Let the first paint happen, so that the memory counts a window that is really on screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sample->milliseconds = std::chrono::duration<double, std::milli>(shown - start).count();
    sample->peakKib = peakRssKib(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Events of the killed program's windows must not count for the next one.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
        std::free(event);
    return mapped != 0 && sample->peakKib > 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 0;
    std::vector<const char*> leftovers;
    int first = 2;
    while (first + 1 < argc && std::strcmp(argv[first], "--remove") == 0) {
        leftovers.push_back(argv[first + 1]);
        first += 2;
    }
    if (runs < 1 || first >= argc) {
        std::fprintf(stderr, "usage: %s RUNS [--remove FILE]... PROGRAM...\n", argv[0]);
        return 2;
    }
    const std::vector<const char*> programs(argv + first, argv + argc);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot connect to the X display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    std::vector<std::vector<Sample>> samples(programs.size());
    for (int round = -1; round < runs; ++round) {
        for (size_t p = 0; p < programs.size(); ++p) {
            Sample sample;
            for (const char* leftover : leftovers)
                unlink(leftover);
            if (!runOnce(connection, programs[p], &sample)) {
                std::fprintf(stderr, "%s showed no window\n", programs[p]);
                return 1;
            }
            if (round >= 0)
                samples[p].push_back(sample);
        }
    }

    std::printf("%-36s %-14s %10s %10s %10s %10s %14s\n",
                "program",
                "window",
                "median ms",
                "min ms",
                "max ms",
                "CPU ms",
                "peak RSS KiB");
    std::vector<double> medianMs, medianCpuMs, medianKib;
    for (size_t p = 0; p < programs.size(); ++p) {
        std::vector<double> ms, cpuMs, kib;
        for (const Sample& s : samples[p]) {
            ms.push_back(s.milliseconds);
            cpuMs.push_back(s.cpuMilliseconds);
            kib.push_back(double(s.peakKib));
        }
        medianMs.push_back(median(ms));
        medianCpuMs.push_back(median(cpuMs));
        medianKib.push_back(median(kib));
        std::printf("%-36s %-14s %10.1f %10.1f %10.1f %10.1f %14.0f\n",
                    programs[p],
                    samples[p].front().title.c_str(),
                    medianMs.back(),
                    *std::min_element(ms.begin(), ms.end()),
                    *std::max_element(ms.begin(), ms.end()),
                    medianCpuMs.back(),
                    medianKib.back());
    }
    for (size_t p = 1; p < programs.size(); ++p) {
        for (size_t q = 0; q < p; ++q) {
            std::printf("%s against %s: time %+.1f %%, CPU time %+.1f %%, peak RSS %+.1f %%\n",
                        programs[p],
                        programs[q],
                        100.0 * (medianMs[p] / medianMs[q] - 1.0),
                        100.0 * (medianCpuMs[p] / medianCpuMs[q] - 1.0),
                        100.0 * (medianKib[p] / medianKib[q] - 1.0));
        }
    }
    xcb_disconnect(connection);
    return 0;
}
