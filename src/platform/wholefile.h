// SPDX-License-Identifier: GPL-3.0-or-later
// Files written whole: a kill, a power cut or a full disk leaves the old file or the new one under
// the name, never part of either, and nothing else beside it.
#pragma once

#include <optional>
#include <span>

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

#include "platform/result.h"

// The new content written in full and synced under a temporary name beside the file; the name goes
// over to it only at Commit, so whatever must happen between the two cannot fail for want of
// space. Dropped without Commit, it removes the temporary file and leaves the file as it was.
class PreparedWholeFile
{
public:
    // With a mode, the new file has exactly these permission bits (owner-only for what nobody else
    // may read); without one, those of the file it replaces, or the usual ones for a new file. A
    // link under the name is replaced as a name, never written through. Fails with a Write failure
    // that says why in the user's words and, when there was a file, that it is as it was.
    static Result<PreparedWholeFile>
    Prepare(const QString &path, QByteArrayView bytes,
            std::optional<QFileDevice::Permissions> mode = std::nullopt);
    // The same for content given in pieces, written one after the other.
    static Result<PreparedWholeFile>
    Prepare(const QString &path, std::span<const QByteArrayView> pieces,
            std::optional<QFileDevice::Permissions> mode = std::nullopt);

    PreparedWholeFile(PreparedWholeFile &&other) noexcept;
    PreparedWholeFile &operator=(PreparedWholeFile &&other) noexcept;
    PreparedWholeFile(const PreparedWholeFile &) = delete;
    PreparedWholeFile &operator=(const PreparedWholeFile &) = delete;
    ~PreparedWholeFile();

    // Renames the new file over the old one and syncs the folder. On failure the temporary file is
    // gone and the file keeps its old content.
    Outcome Commit();

private:
    PreparedWholeFile() = default;
    void Discard();

    QString m_path;
    QByteArray m_temporary;
    qsizetype m_size = 0;
    bool m_existed = false;
};

// Prepare and Commit in one.
Outcome WriteWholeFile(const QString &path, QByteArrayView bytes,
                       std::optional<QFileDevice::Permissions> mode = std::nullopt);
