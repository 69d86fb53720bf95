// SPDX-License-Identifier: GPL-3.0-or-later
// The finishing of a PDF that the engine printed: its title and its page numbers, which the
// engine's printing does not give, added as an update at its end.
#pragma once

#include <QByteArray>
#include <QString>

// The PDF with the title as its document title and, at the foot of each page, "3 / 12": its number
// and the count. The engine's bytes stay as they are; what is added follows them, as an update
// that every reader of PDF files applies. Empty when the PDF is not one whose page tree this can
// read (encrypted, or its objects indexed by a stream rather than a table).
QByteArray NumberPdfPages(const QByteArray &pdf, const QString &title);
