// SPDX-License-Identifier: GPL-3.0-or-later
// Advice to the system about how a program's memory is used.
#pragma once

#include <cstddef>

// Asks for large pages behind a large block that is about to be filled: a list of a million
// records then costs a few hundred page faults on first touch instead of tens of thousands.
// Only advice: where the system has no large pages nothing changes.
void PreferLargePages(const void *data, std::size_t bytes);
