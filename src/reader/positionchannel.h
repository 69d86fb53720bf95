// SPDX-License-Identifier: GPL-3.0-or-later
// The lines sp and whoever started it exchange while it reads: sp tells which sentence is being
// read, {"offset":…,"length":…,"text":…} on one line of JSON, with offsets into the article's
// extracted text; it is asked to read on from another place with {"from":…}.
#pragma once

#include <optional>

#include <QByteArray>

#include "reader/speechruns.h"

class PositionChannel
{
public:
    // The descriptor is made non-blocking: a listener that reads nothing makes the reader drop
    // lines, never wait. One that has gone away ends the telling, not the reading.
    explicit PositionChannel(int fd);

    void Tell(const Sentence &sentence);

    static QByteArray Line(const Sentence &sentence);

private:
    int m_fd;
    bool m_open = true;
};

// The place a line {"from":offset} asks to read on from; nothing for any other line.
std::optional<qsizetype> RequestedPlace(const QByteArray &line);
// The place the first line on the descriptor asks to start from, read up to its end and no
// further (the lines after it are the reading's): 0 for any other line, for none in the time
// given, or when the descriptor ends. Nothing once a termination signal arrives.
std::optional<qsizetype> AwaitStartPlace(int fd, int milliseconds);

// The sentence to start at for a place in the extracted text: the first of the paragraph that
// holds it.
int FirstSentenceAt(const QList<Sentence> &sentences, qsizetype offset);
