// The small window shown while an article is read aloud: title, current sentence, progress, stop.
#include "readerwindow.h"

#include <limits>

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace reader {
namespace {

    // A sentence can be as long as the whole article (an unbroken word, text without a full
    // stop); the window shows its beginning, so laying it out stays cheap.
    constexpr qsizetype shownSentenceLength = 300;

    QString ShownText(const QString& text)
    {
        if (text.size() <= shownSentenceLength)
            return text;
        qsizetype cut = shownSentenceLength;
        if (text[cut - 1].isHighSurrogate())
            --cut;
        return text.left(cut) + QChar(u'…');
    }

    // A label that wraps within the width the window gives it, instead of widening the window to
    // its longest word.
    void WrapWithinWindow(QLabel* label)
    {
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

} // namespace

QString ArticleTitle(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1StringView(".html"), Qt::CaseInsensitive))
        name.chop(5);
    return name;
}

ReaderWindow::ReaderWindow(
    const QString& title, QList<Sentence> sentences, qsizetype textLength, QWidget* parent)
    : QWidget(parent)
    , sentences(std::move(sentences))
    , sentenceLabel(new QLabel(this))
    , progress(new QProgressBar(this))
    , stopButton(new QPushButton(QStringLiteral("停止"), this))
{
    setWindowTitle(QStringLiteral("朗读：%1").arg(title));

    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("title"));
    QFont titleFont = titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleLabel->setFont(titleFont);
    WrapWithinWindow(titleLabel);

    sentenceLabel->setObjectName(QStringLiteral("sentence"));
    WrapWithinWindow(sentenceLabel);
    sentenceLabel->setMinimumHeight(sentenceLabel->fontMetrics().lineSpacing() * 4);
    sentenceLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    sentenceLabel->setText(QStringLiteral("准备朗读……"));

    progress->setRange(0, int(qMin<qsizetype>(textLength, std::numeric_limits<int>::max())));
    progress->setValue(0);
    progress->setFormat(QStringLiteral("已读 %p%"));

    stopButton->setDefault(true);
    connect(stopButton, &QPushButton::clicked, this, &ReaderWindow::stopRequested);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stopButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel);
    layout->addWidget(sentenceLabel, 1);
    layout->addWidget(progress);
    layout->addLayout(buttons);
    resize(560, 240);
}

void ReaderWindow::ShowSentence(int index)
{
    if (index < 0 || index >= sentences.size())
        return;
    sentenceLabel->setText(ShownText(sentences[index].text));
    progress->setValue(int(qMin<qsizetype>(sentences[index].offset, progress->maximum())));
}

void ReaderWindow::ShowFinished() { progress->setValue(progress->maximum()); }

void ReaderWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit stopRequested();
}

} // namespace reader
