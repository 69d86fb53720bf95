// SPDX-License-Identifier: GPL-3.0-or-later
// Writes 16-bit mono samples as a WAV file that appears only once it is complete.
#pragma once

#include <cstdint>
#include <span>

#include <QSaveFile>
#include <QString>

// Why the WAV may not go to wavPath, or an empty text when it may. The file that lands there
// replaces what was there, so the article itself (by any name), anything but a regular file, and
// (unless forced) a file that holds something other than a WAV are refused.
QString RefusedWavTarget(const QString &wavPath, const QString &articlePath, bool force);

class WavWriter
{
public:
    WavWriter(const QString &path, int sampleRate);

    bool Open();
    bool Append(std::span<const std::int16_t> samples);
    // Fills in the sizes and puts the file in place; until then nothing exists at the path.
    bool Finish();
    QString Error() const { return m_error; }
    std::uint32_t SampleCount() const { return m_dataBytes / 2; }

private:
    bool WriteHeader();
    bool Fail(const QString &what);

    QSaveFile m_file;
    int m_sampleRate;
    std::uint32_t m_dataBytes = 0;
    QString m_error;
};
