// Writes 16-bit mono samples as a WAV file that appears only once it is complete.
#pragma once

#include <cstdint>
#include <span>

#include <QSaveFile>
#include <QString>

namespace reader {

class WavWriter {
public:
    WavWriter(const QString& path, int sampleRate);

    bool Open();
    bool Append(std::span<const std::int16_t> samples);
    // Fills in the sizes and puts the file in place; until then nothing exists at the path.
    bool Finish();
    QString Error() const { return error; }
    std::uint32_t SampleCount() const { return dataBytes / 2; }

private:
    bool WriteHeader();
    bool Fail(const QString& what);

    QSaveFile file;
    int sampleRate;
    std::uint32_t dataBytes = 0;
    QString error;
};

} // namespace reader
