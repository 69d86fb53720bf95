// SPDX-License-Identifier: GPL-3.0-or-later
// cmark-gfm, which turns Markdown into HTML for the import, opened at its first use.
#pragma once

#include <QString>

// Why cmark-gfm could not be opened, in words for the user; empty when it is open.
QString MarkdownLibraryProblem();
