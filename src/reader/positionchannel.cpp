// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/positionchannel.h"

#include <cerrno>

#include <QJsonDocument>
#include <QJsonObject>

#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "reader/termination.h"

using namespace Qt::StringLiterals;

namespace {
// {"from":…} with any number JSON allows, and room besides.
constexpr qsizetype MaxStartLine = 256;
} // namespace

// O_NONBLOCK is added to the flags already set. It belongs to the open file, so duplicates of the
// descriptor become non-blocking too. The descriptor is not closed here and remains the caller's.
PositionChannel::PositionChannel(int fd) : m_fd(fd)
{
    // sp ignores SIGPIPE, so a listener that has gone shows as EPIPE below.
    const int flags = ::fcntl(m_fd, F_GETFL);
    // If the mode cannot be set, telling is switched off, since a write could then block the
    // reading.
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) < 0)
        m_open = false;
}

// Compact JSON escapes line breaks inside the text, so the added one is the only one. Length
// counts UTF-16 units: 你好。 at offset 12 gives length 3.
QByteArray PositionChannel::Line(const Sentence &sentence)
{
    const QJsonObject position{ { u"offset"_s, double(sentence.offset) },
                                { u"length"_s, double(sentence.text.size()) },
                                { u"text"_s, sentence.text } };
    return QJsonDocument(position).toJson(QJsonDocument::Compact) + '\n';
}

void PositionChannel::Tell(const Sentence &sentence)
{
    if (!m_open)
        return;
    const QByteArray line = Line(sentence);
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(m_fd, line.constData() + written, size_t(line.size() - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full pipe drops the line, unless part of it is out: then the rest follows, so that
        // the listener never sees half a line joined to the next.
        if (n < 0 && errno == EAGAIN && written > 0) {
            ::usleep(1000);
            continue;
        }
        // Any other error ends the telling for good, while a full pipe costs just this line.
        if (n < 0 && errno != EAGAIN)
            m_open = false;
        return;
    }
}

std::optional<qsizetype> RequestedPlace(const QByteArray &line)
{
    const QJsonValue from = QJsonDocument::fromJson(line).object().value(u"from"_s);
    // Malformed JSON or a missing key yields a value that is not a number and fails here too. The
    // upper bound keeps the cast in range; a fraction is cut off, 12.7 becoming 12.
    if (!from.isDouble() || from.toDouble() < 0 || from.toDouble() > 1e15)
        return std::nullopt;
    return qsizetype(from.toDouble());
}

std::optional<qsizetype> AwaitStartPlace(int fd, int milliseconds)
{
    QByteArray line;
    // One deadline covers the whole line, not each byte.
    const QDeadlineTimer deadline(milliseconds);
    while (line.size() < MaxStartLine) {
        pollfd watched[] = { { fd, POLLIN, 0 }, { TerminationFd(), POLLIN, 0 } };
        const int ready = ::poll(watched, 2, int(deadline.remainingTime()));
        // Looked at before the result of poll, so that a termination wins over input that is ready
        // as well.
        if (TerminationRequested())
            return std::nullopt;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        // Reading byte by byte leaves whatever follows the line break in the descriptor for the
        // next reader.
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0 || c == '\n')
            break;
        line.append(c);
    }
    return RequestedPlace(line).value_or(0);
}

// Expects sentences in ascending order of offset. With offsets 0, 10 and 25 and a paragraph pause
// after the first, place 30 gives index 1. A place past the end gives the last paragraph, an empty
// list 0.
int FirstSentenceAt(const QList<Sentence> &sentences, qsizetype offset)
{
    int first = 0;
    for (int i = 0; i < sentences.size() && sentences[i].offset <= offset; ++i) {
        if (i == 0 || sentences[i - 1].pauseAfter == Pause::Paragraph)
            first = i;
    }
    return first;
}
