// Text files of lines: UTF-8 with the byte-order mark written and accepted, CR LF written, CR LF,
// CR or LF read; read whole and replaced whole.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <QStringView>

// An ordered list of lines that only grows. The text of the lines is kept in blocks that never move
// or change once added, so a line can be handed out as a QString that shares the block instead of a
// copy.
class TextLines
{
public:
    TextLines() = default;
    TextLines(const TextLines &) = delete;
    TextLines &operator=(const TextLines &) = delete;

    qsizetype Count() const { return qsizetype(m_lines.size()); }
    // Raises IndexError when i lies outside the list.
    QStringView At(qsizetype i) const;
    // The line as a QString that shares this list's text: it stays valid while this list lives.
    QString Shared(qsizetype i) const;
    void Append(const QString &line);
    void Append(const QStringList &lines);
    QStringList ToStringList() const;

    // Raises EncodingError when the bytes are not valid UTF-8.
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
// Raises FileError when the file cannot be read and EncodingError when it is not UTF-8.
TextLines LoadTextFile(const QString &path);
// Replaces the file atomically: a temporary file beside it, then a rename over it, so a crash or a
// full disk leaves the old file whole. Raises WriteError. Given permissions are set on the new file
// before it takes the old one's place.
void SaveTextFile(const QString &path, const TextLines &lines,
                  std::optional<QFileDevice::Permissions> permissions = std::nullopt);
