// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/termination.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<int> ReceivedSignal{ 0 };
int WakePipe[2] = { -1, -1 };

void OnSignal(int signalNumber)
{
    // The flag is set before the byte is written, so whoever the descriptor wakes already finds
    // TerminationRequested true.
    ReceivedSignal = signalNumber;
    if (WakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto ignored = write(WakePipe[1], &byte, 1);
    }
}

} // namespace

void InstallTerminationHandler()
{
    // The pipe exists before the handlers are installed, and a second call keeps it. Non-blocking,
    // because a full pipe must not hang the signal handler. If it cannot be made, the flag still
    // works.
    if (WakePipe[0] < 0 && pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        WakePipe[0] = WakePipe[1] = -1;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool TerminationRequested()
{
    return ReceivedSignal != 0;
}

int TerminationFd()
{
    return WakePipe[0];
}

void DieOfTermination()
{
    const int signalNumber = ReceivedSignal != 0 ? ReceivedSignal.load() : SIGTERM;
    // With the default action restored, the raised signal kills the process, and the parent sees a
    // death by signal.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    std::_Exit(128 + signalNumber);
}
