// SPDX-License-Identifier: GPL-3.0-or-later
// How long the tests wait for what they cannot hurry. Every wait ends as soon as its answer comes;
// these are the most it may take on two busy cores under the sanitizers before the test gives up.
#pragma once

// One answer of the web engine: its start in this process, a page loaded, a script's result, a
// download, and what follows from them (a deferred action after a download, a reader started).
inline constexpr int EngineBudget = 120000;

// A child test program that starts the engine and runs one case to its end.
inline constexpr int ChildProgramBudget = 300000;

// The window's own work without the engine: a deferred action, a page that follows, a box.
inline constexpr int WindowBudget = 30000;
