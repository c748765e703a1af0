/*
 * Turns the first SIGINT, SIGTERM or SIGHUP into a byte on a pipe, so ordinary code can wait on a
 * descriptor, then drain it and read the stored signal number.
 */
#include "StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace brindle {

namespace {

int pipeFds[2] = {-1, -1};
std::atomic<int> firstSignal{0};

void onStopSignal(int sig)
{
    int expected = 0;
    firstSignal.compare_exchange_strong(expected, sig);
    // The next one of any of the three takes the default action: the user insists.
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, SIG_DFL);
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &c, 1);
}

} // namespace

bool StopSignals::install()
{
    if (pipeFds[0] >= 0)
        return true;
    // Non-blocking at both ends: a full pipe must not stall the handler, and the draining loop in
    // received() ends because read() fails once the pipe is empty.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeFds[0] = pipeFds[1] = -1;
        return false;
    }
    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&sa.sa_mask, s);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &sa, nullptr);
    return true;
}

int StopSignals::descriptor() { return pipeFds[0]; }

int StopSignals::received()
{
    char buf[16];
    while (pipeFds[0] >= 0 && ::read(pipeFds[0], buf, sizeof buf) > 0) {}
    return firstSignal.load();
}

} // namespace brindle
