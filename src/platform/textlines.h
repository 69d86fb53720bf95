// SPDX-License-Identifier: GPL-3.0-or-later
// Text files of lines: UTF-8 with the byte-order mark written and accepted, CR LF written, CR LF,
// CR or LF read; read whole and replaced whole.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "platform/result.h"
#include "platform/wholefile.h"

// An ordered list of lines that only grows. The text of the lines is kept in blocks that never move
// or change once added, so a line can be read as a view without a copy while the list lives.
class TextLines
{
public:
    TextLines() = default;
    TextLines(const TextLines &) = delete;
    TextLines &operator=(const TextLines &) = delete;

    qsizetype Count() const { return qsizetype(m_lines.size()); }
    // Raises IndexError when i lies outside the list.
    QStringView At(qsizetype i) const;
    void Append(const QString &line);
    void Append(const QStringList &lines);
    QStringList ToStringList() const;

    // Fails with an Encoding failure, which names the line, when the bytes are not valid UTF-8.
    static Result<TextLines> Decoded(const QByteArray &bytes);
    // The same, raising EncodingError.
    static TextLines Decode(const QByteArray &bytes);
    QByteArray Encode() const;

    TextLines(TextLines &&) = default;
    TextLines &operator=(TextLines &&) = default;

private:
    std::deque<QString> m_blocks;
    std::vector<QStringView> m_lines;
};

// A regular file (a folder of that name does not count).
bool IsRegularFile(const QString &path);
// Fails with a File failure when the file cannot be read (or is no regular file) and an Encoding
// failure when it is not UTF-8; the file is left as it is.
Result<TextLines> ReadTextFile(const QString &path);
// The file's bytes as they are, read as ReadTextFile reads them (the same File failures); room is
// left after them for `spare` more bytes, so that appending to them does not move them.
Result<QByteArray> ReadTextBytes(const QString &path, qsizetype spare = 0);
// The file's first `limit` bytes at most, opened as ReadTextBytes opens it (the same failures);
// nothing beyond them is read.
Result<QByteArray> ReadTextBytesUpTo(const QString &path, qsizetype limit);
// Whether the file holds exactly these bytes, found reading it piece by piece (no copy of a large
// file is made); fails as ReadTextBytes fails.
Result<bool> TextFileHolds(const QString &path, QByteArrayView bytes);
// Lets the system drop what it keeps in memory of the file's content (only what is already on
// disk): a file about to be replaced whole then leaves room for its successor's pages.
void ForgetCachedText(const QString &path);
// The bytes read by ReadTextBytes decoded as ReadTextFile decodes them, failing as it fails.
Result<TextLines> DecodeTextFile(const QString &path, const QByteArray &bytes);
// True when the bytes are exactly what TextLines::Encode writes for the lines they decode to: the
// byte-order mark, then every line ended by CR LF and nothing after the last.
bool IsEncodedForm(QByteArrayView bytes, qsizetype lineCount);
// Replaces the file whole (WriteWholeFile), a Write failure leaving the old file whole. Given
// permissions are those of the new file.
Outcome WriteTextFile(const QString &path, const TextLines &lines,
                      std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// The forms of the two that raise the failure as the exception of its kind.
TextLines LoadTextFile(const QString &path);
void SaveTextFile(const QString &path, const TextLines &lines,
                  std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// A save split in two: the new text written in full and synced under a temporary name beside the
// file, which takes the file's place only at Commit. Whatever must happen between the two can then
// no longer be undone for want of space. Dropped without Commit, it leaves the file as it was.
class PreparedTextFile
{
public:
    // The text already encoded, given in pieces. Raises WriteError when it cannot be written beside
    // the file.
    PreparedTextFile(const QString &path, std::span<const QByteArrayView> pieces);
    ~PreparedTextFile();
    PreparedTextFile(const PreparedTextFile &) = delete;
    PreparedTextFile &operator=(const PreparedTextFile &) = delete;
    // Raises WriteError; the file then keeps its old content.
    void Commit();

private:
    std::optional<PreparedWholeFile> m_file;
};
