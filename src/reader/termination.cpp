// SIGTERM (sent by zivode when its window closes) turned into an orderly, immediate stop.
#include "termination.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace reader {
namespace {

    std::atomic<int> receivedSignal { 0 };
    int wakePipe[2] = { -1, -1 };

    void OnSignal(int signalNumber)
    {
        receivedSignal = signalNumber;
        if (wakePipe[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const auto ignored = write(wakePipe[1], &byte, 1);
        }
    }

} // namespace

void InstallTerminationHandler()
{
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool TerminationRequested() { return receivedSignal != 0; }

int TerminationFd() { return wakePipe[0]; }

void DieOfTermination()
{
    const int signalNumber = receivedSignal != 0 ? receivedSignal.load() : SIGTERM;
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    std::_Exit(128 + signalNumber);
}

} // namespace reader
