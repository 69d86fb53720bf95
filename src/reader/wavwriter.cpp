// Writes 16-bit mono samples as a WAV file that appears only once it is complete.
#include "wavwriter.h"

#include <limits>

#include <QtEndian>

namespace reader {
namespace {

    void PutU32(QByteArray& out, std::uint32_t value)
    {
        char bytes[4];
        qToLittleEndian(value, bytes);
        out.append(bytes, 4);
    }

    void PutU16(QByteArray& out, std::uint16_t value)
    {
        char bytes[2];
        qToLittleEndian(value, bytes);
        out.append(bytes, 2);
    }

    constexpr std::uint32_t headerBytes = 44;

} // namespace

WavWriter::WavWriter(const QString& path, int sampleRate)
    : file(path)
    , sampleRate(sampleRate)
{
}

bool WavWriter::Fail(const QString& what)
{
    error = QStringLiteral("无法写入声音文件 %1：%2").arg(file.fileName(), what);
    file.cancelWriting();
    return false;
}

bool WavWriter::Open()
{
    if (!file.open(QIODevice::WriteOnly))
        return Fail(file.errorString());
    return WriteHeader();
}

bool WavWriter::WriteHeader()
{
    QByteArray header;
    header.append("RIFF", 4);
    PutU32(header, headerBytes - 8 + dataBytes);
    header.append("WAVEfmt ", 8);
    PutU32(header, 16); // size of the fmt chunk
    PutU16(header, 1); // PCM
    PutU16(header, 1); // mono
    PutU32(header, std::uint32_t(sampleRate));
    PutU32(header, std::uint32_t(sampleRate) * 2); // bytes per second
    PutU16(header, 2); // bytes per frame
    PutU16(header, 16); // bits per sample
    header.append("data", 4);
    PutU32(header, dataBytes);
    if (file.write(header) != header.size())
        return Fail(file.errorString());
    return true;
}

bool WavWriter::Append(std::span<const std::int16_t> samples)
{
    const auto bytes = qint64(samples.size_bytes());
    if (std::uint64_t(dataBytes) + std::uint64_t(bytes) + headerBytes
        > std::numeric_limits<std::uint32_t>::max())
        return Fail(QStringLiteral("声音太长，超出 WAV 文件的大小上限"));
    QByteArray little(bytes, Qt::Uninitialized);
    qToLittleEndian<std::int16_t>(samples.data(), qsizetype(samples.size()), little.data());
    if (file.write(little) != bytes)
        return Fail(file.errorString());
    dataBytes += std::uint32_t(bytes);
    return true;
}

bool WavWriter::Finish()
{
    if (!file.seek(0) || !WriteHeader())
        return Fail(file.errorString());
    if (!file.commit()) {
        error = QStringLiteral("无法写入声音文件 %1：%2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

} // namespace reader
