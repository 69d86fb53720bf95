// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the article page's article aloud while the page follows along: the sentence being read
// marked in the view and kept in sight, reading from the paragraph last clicked, and a
// double-click that moves the reading there.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "platform/processes.h"

class QProcess;
class WebViewPane;

class ArticleReading : public QObject
{
    Q_OBJECT
public:
    explicit ArticleReading(WebViewPane *pane, QObject *parent = nullptr);

    // Readies a newly shown document to know where the user clicked; after every load.
    void PrepareDocument();
    // Starts one more reader on the article that the page shows, at the paragraph that holds the
    // selection or was clicked last, or at the start. The mark follows the reader started last.
    void Start(const QString &articlePath);

    // Where the k-th character that is not blank lies in the text, and the other way round: the
    // reader counts in its text, the view in the document's, and the blanks are where they differ.
    static qsizetype OffsetOfNonBlank(QStringView text, qsizetype count);
    static qsizetype NonBlankBefore(QStringView text, qsizetype offset);

    // The script that marks the sentence whose first character not blank is the k-th of the
    // document, or the nearest place that reads the same; and the one that removes the mark.
    static QString MarkScript(qsizetype nonBlank, const QString &sentence);
    static QString ClearScript();

private:
    // Starts a reader that is told later where to start.
    QProcess *Launch(const QString &articlePath);
    void Follow(const ReaderPosition &position);
    void Ended(QProcess *reader);
    void LookForJump();
    const QString &Text();

    QPointer<WebViewPane> m_pane;
    QString m_articlePath;
    QString m_text;
    bool m_textRead = false;
    QPointer<QProcess> m_reader;
    QTimer m_jumpWatch;
};
