// SPDX-License-Identifier: GPL-3.0-or-later
// Which articles link to one that is about to be deleted, told in the question before it is.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "storage/articleindex.h"

class QObject;

// How long the articles are read for that question: whatever they number, it is asked by then.
inline constexpr int LinkersBoundMilliseconds = 2000;

// Reads the other articles off the window's thread for links to the record's file, then hands
// `then` the line of the question that names them (empty when none does), unless the context has
// gone by then.
void FindArticlesLinkingTo(QObject *context, const ArticleRecord &record,
                           std::function<void(const QString &line)> then);

// The line that names the linking files (names in the articles folder) by their articles' titles:
// the first few, then how many in all; `complete` false when not every article was read.
QString LinkersLine(const QStringList &files, bool complete);
