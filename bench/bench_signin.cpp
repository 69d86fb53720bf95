// SPDX-License-Identifier: GPL-3.0-or-later
// How long one sign-in (MatchAccount) and one registration (AddAccount) take with libsodium's
// interactive Argon2id limits on this machine; run by hand, prints its figures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include <sodium.h>

#include "storage/accountstore.h"

using namespace Qt::StringLiterals;

namespace {

struct Figures
{
    double min, median, max;
};

// Passes the action its run number, counted from 0, and times each call on its own, so the spread
// is kept as well as the middle. runs must be at least 1: front(), back() and the median all read
// an element.
template<typename Action>
Figures Measure(int runs, Action action)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        // The steady clock is not moved by changes to the system time, so no run comes out
        // negative or stretched.
        const auto start = std::chrono::steady_clock::now();
        action(i);
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    // The sorted times give all three figures. With 20 runs the median is ms[10], the 11th
    // smallest: the upper of the two middle values, not their mean.
    return { ms.front(), ms[ms.size() / 2], ms.back() };
}

void Print(const char *what, int runs, const Figures &f)
{
    std::printf("%-44s %3d runs  min %7.1f ms  median %7.1f ms  max %7.1f ms\n", what, runs, f.min,
                f.median, f.max);
}

} // namespace

int main()
{
    // The store below is given no path, so the working directory is switched before it is used.
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path())) {
        std::fprintf(stderr, "no temporary working directory\n");
        return 1;
    }
    std::printf("Argon2id interactive limits: opslimit %llu, memlimit %llu MiB\n",
                (unsigned long long)crypto_pwhash_OPSLIMIT_INTERACTIVE,
                (unsigned long long)crypto_pwhash_MEMLIMIT_INTERACTIVE / (1024 * 1024));

    constexpr int Accounts = 20;
    constexpr int Runs = 20;
    const AccountStore store;
    const auto name = [](int i) { return u"用户%1"_s.arg(i); };
    const auto password = [](int i) { return u"密码-%1-secret"_s.arg(i); };

    // This comes first because the sign-ins below need these accounts. The file gains an account
    // each run, so later runs handle a longer one.
    Print("AddAccount (hash, read and rewrite the file)", Accounts,
          Measure(Accounts, [&](int i) { store.AddAccount(name(i), password(i)).OrRaise(); }));
    Print("MatchAccount, right pair (one verify)", Runs, Measure(Runs, [&](int i) {
              // The remainder keeps to registered names if Runs is raised above Accounts: run 20
              // would use account 0 again.
              if (!store.MatchAccount(name(i % Accounts), password(i % Accounts)).ValueOrRaise())
                  std::abort();
          }));
    Print("MatchAccount, wrong password (one verify)", Runs, Measure(Runs, [&](int i) {
              if (store.MatchAccount(name(i % Accounts), u"wrong"_s).ValueOrRaise())
                  std::abort();
          }));
    // Set against the wrong password's figure, this shows whether an unregistered name takes as
    // long to refuse.
    Print("MatchAccount, unknown name (a verify all the same)", Runs, Measure(Runs, [&](int) {
              if (store.MatchAccount(u"nobody"_s, u"x"_s).ValueOrRaise())
                  std::abort();
          }));
    return 0;
}
