#include "reader/wavwriter.h"

#include <limits>

#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

void PutU32(QByteArray &out, std::uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void PutU16(QByteArray &out, std::uint16_t value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

constexpr std::uint32_t HeaderBytes = 44;

} // namespace

WavWriter::WavWriter(const QString &path, int sampleRate) : m_file(path), m_sampleRate(sampleRate)
{
}

bool WavWriter::Fail(const QString &what)
{
    m_error = u"无法写入声音文件 %1：%2"_s.arg(m_file.fileName(), what);
    m_file.cancelWriting();
    return false;
}

bool WavWriter::Open()
{
    if (!m_file.open(QIODevice::WriteOnly))
        return Fail(m_file.errorString());
    return WriteHeader();
}

bool WavWriter::WriteHeader()
{
    QByteArray header;
    header.append("RIFF", 4);
    PutU32(header, HeaderBytes - 8 + m_dataBytes);
    header.append("WAVEfmt ", 8);
    PutU32(header, 16); // size of the fmt chunk
    PutU16(header, 1); // PCM
    PutU16(header, 1); // mono
    PutU32(header, std::uint32_t(m_sampleRate));
    PutU32(header, std::uint32_t(m_sampleRate) * 2); // bytes per second
    PutU16(header, 2); // bytes per frame
    PutU16(header, 16); // bits per sample
    header.append("data", 4);
    PutU32(header, m_dataBytes);
    if (m_file.write(header) != header.size())
        return Fail(m_file.errorString());
    return true;
}

bool WavWriter::Append(std::span<const std::int16_t> samples)
{
    const auto bytes = qint64(samples.size_bytes());
    if (std::uint64_t(m_dataBytes) + std::uint64_t(bytes) + HeaderBytes
        > std::numeric_limits<std::uint32_t>::max())
        return Fail(u"声音太长，超出 WAV 文件的大小上限"_s);
    QByteArray little(bytes, Qt::Uninitialized);
    qToLittleEndian<std::int16_t>(samples.data(), qsizetype(samples.size()), little.data());
    if (m_file.write(little) != bytes)
        return Fail(m_file.errorString());
    m_dataBytes += std::uint32_t(bytes);
    return true;
}

bool WavWriter::Finish()
{
    if (!m_file.seek(0) || !WriteHeader())
        return Fail(m_file.errorString());
    if (!m_file.commit()) {
        m_error = u"无法写入声音文件 %1：%2"_s.arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    return true;
}
