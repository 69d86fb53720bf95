// SPDX-License-Identifier: GPL-3.0-or-later
// What sp was asked to do, from its arguments, and the help text that explains them.
#pragma once

#include <QString>
#include <QStringList>

enum ExitCode {
    ExitOk = 0,
    ExitBadArticle = 1,
    ExitUsage = 2,
    ExitNoAudio = 3,
    ExitOutputFailed = 4, // the WAV, or the text of --text
    ExitSpeechFailed = 5,
};

struct Command
{
    enum class Mode { Help, Play, Wav, Text, Invalid } mode = Mode::Invalid;
    QString articlePath;
    QString wavPath;
    // An existing file at wavPath that is not a WAV may be replaced.
    bool force = false;
    // Reading aloud: where in the article's text to start (the paragraph that holds it), and
    // whether to tell on standard output which sentence is being read.
    qsizetype from = 0;
    bool positions = false;
    // The place to start at comes as the first line of standard input, {"from":…}, once whoever
    // started sp knows it: sp loads meanwhile.
    bool fromInput = false;
    QString error; // for Invalid
};

// arguments without the program name
Command ParseCommandLine(const QStringList &arguments);
QString HelpText();
// Messages go to stderr as "sp：…", so they read well wherever zivode or a terminal shows them.
void PrintError(const QString &message);

// Reads an article file and extracts its text; a file that cannot be read gets a message as well.
struct ArticleText;
ArticleText LoadArticleFile(const QString &path);
// The same in two steps: the file's bytes (a text without paragraphs when they were read), then
// their text.
ArticleText ReadArticleFile(const QString &path, QByteArray *bytes);
ArticleText ExtractArticleFile(const QString &path, const QByteArray &bytes);
