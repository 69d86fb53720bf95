// SPDX-License-Identifier: GPL-3.0-or-later
// An article taken out of the collection as a PDF, where the user chooses.
#pragma once

#include <functional>

#include <QString>

struct ArticleRecord;

// Asks where to save, then writes the PDF of the article as the article page shows it, pictures
// included: whole under a temporary name beside the target, renamed into place. What goes wrong is
// said in the error box; nothing half-written is left. Once the PDF is in place, `exported` is
// told where it is, for the page to say so.
void ExportArticleToPdf(const ArticleRecord &article,
                        std::function<void(const QString &target)> exported = {});

// The same once the target is chosen; the PDF is titled with the article's title.
void ExportArticleToPdfFile(const QString &title, const QString &articlePath, const QString &target,
                            std::function<void(const QString &target)> exported = {});
