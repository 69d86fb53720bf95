// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/readerwindow.h"

#include <limits>

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A sentence can be as long as the whole article (an unbroken word, text without a full
// stop); the window shows its beginning, so laying it out stays cheap.
constexpr qsizetype ShownSentenceLength = 300;

QString ShownText(const QString &text)
{
    if (text.size() <= ShownSentenceLength)
        return text;
    qsizetype cut = ShownSentenceLength;
    // If the cut falls after the first half of a surrogate pair, it moves back one unit, to 299,
    // so the shown text never ends in half a character before the ellipsis.
    if (text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(u'…');
}

// A label that wraps within the width the window gives it, instead of widening the window to
// its longest word.
void WrapWithinWindow(QLabel *label)
{
    label->setWordWrap(true);
    // Left to itself, a QLabel guesses whether its text is rich text; an article sentence that
    // contains tags has to appear literally.
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

} // namespace

QString ArticleTitle(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(u".html"_s, Qt::CaseInsensitive))
        name.chop(5);
    return name;
}

// The children belong to this widget, so the destructor has nothing to free. textLength must count
// as Sentence::offset does, paragraph separators included (see JoinedLength), or the percentage
// drifts from the text.
ReaderWindow::ReaderWindow(const QString &title, QList<Sentence> sentences, qsizetype textLength,
                           QWidget *parent)
    : QWidget(parent),
      m_sentences(std::move(sentences)),
      m_sentenceLabel(new QLabel(this)),
      m_progress(new QProgressBar(this)),
      m_stopButton(new QPushButton(u"停止"_s, this))
{
    setWindowTitle(u"朗读：%1"_s.arg(title));

    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(u"title"_s);
    QFont titleFont = titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleLabel->setFont(titleFont);
    WrapWithinWindow(titleLabel);

    m_sentenceLabel->setObjectName(u"sentence"_s);
    WrapWithinWindow(m_sentenceLabel);
    // Four lines are reserved from the start, so short and long sentences can alternate without
    // squeezing the label.
    m_sentenceLabel->setMinimumHeight(m_sentenceLabel->fontMetrics().lineSpacing() * 4);
    m_sentenceLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_sentenceLabel->setText(u"准备朗读……"_s);

    // QProgressBar counts in int, so a longer text is clamped here, and ShowSentence clamps its
    // offsets to the same maximum.
    m_progress->setRange(0, int(qMin<qsizetype>(textLength, std::numeric_limits<int>::max())));
    m_progress->setValue(0);
    m_progress->setFormat(u"已读 %p%"_s);

    m_stopButton->setDefault(true);
    connect(m_stopButton, &QPushButton::clicked, this, &ReaderWindow::StopRequested);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_stopButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel);
    layout->addWidget(m_sentenceLabel, 1);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    resize(560, 240);
}

// Progress is where the sentence starts, not where it ends: offset 300 in a text of 1200 shows
// 25%. The bar therefore stays short of full during the last sentence until ShowFinished fills it.
// An index outside the list changes nothing.
void ReaderWindow::ShowSentence(int index)
{
    if (index < 0 || index >= m_sentences.size())
        return;
    m_sentenceLabel->setText(ShownText(m_sentences[index].text));
    m_progress->setValue(int(qMin<qsizetype>(m_sentences[index].offset, m_progress->maximum())));
}

void ReaderWindow::ShowFinished()
{
    m_progress->setValue(m_progress->maximum());
}

// Only the button's text changes; its click still emits StopRequested, so closing after a failure
// takes the same way out as stopping.
void ReaderWindow::ShowFailure(const QString &message)
{
    m_sentenceLabel->setText(message);
    m_progress->hide();
    m_stopButton->setText(u"关闭"_s);
}

void ReaderWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit StopRequested();
}
