// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/readerwindow.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <utility>

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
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
    // The last unit kept is at index 299. If it is the first half of a surrogate pair, its second
    // half would fall beyond the cut and leave a broken character, so the cut moves to 299.
    if (text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(u'…');
}

// A label that wraps within the width the window gives it, instead of widening the window to
// its longest word.
void WrapWithinWindow(QLabel *label)
{
    // Takes only the label; the text may be set before or after. The Ignored horizontal policy
    // makes the layout disregard how wide the text would like to be, and plain text keeps an
    // article's "<b>" from being taken for markup.
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

constexpr const auto &Speeds = SpeedSteps;

} // namespace

QString ArticleTitle(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    // The 5 is the length of ".html". Case does not matter, so "Page.HTML" becomes "Page", while a
    // name with another ending is kept whole.
    if (name.endsWith(u".html"_s, Qt::CaseInsensitive))
        name.chop(5);
    return name;
}

// The window takes the sentences over, and everything later counts in indices into m_sentences.
// Widgets made here have the window as parent and go with it.
ReaderWindow::ReaderWindow(const QString &title, QList<Sentence> sentences, qsizetype textLength,
                           QWidget *parent)
    : QWidget(parent),
      m_sentences(std::move(sentences)),
      m_sentenceLabel(new QLabel(this)),
      m_progress(new QProgressBar(this)),
      m_stopButton(new QPushButton(u"停止"_s, this)),
      m_speedLabel(new QLabel(this))
{
    // A sentence opens a paragraph when it is the first or when the one before it ends with a
    // paragraph's pause. Pauses of Sentence, Paragraph, Line, Paragraph give the starts 0 and 2.
    // The list rises, which the binary searches in PreviousParagraph and NextParagraph rely on.
    for (int i = 0; i < m_sentences.size(); ++i) {
        if (i == 0 || m_sentences[i - 1].pauseAfter == Pause::Paragraph)
            m_paragraphStarts.append(i);
    }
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
    // Room for four lines is held even under a short sentence, so the window's height does not
    // depend on the sentence it opens with.
    m_sentenceLabel->setMinimumHeight(m_sentenceLabel->fontMetrics().lineSpacing() * 4);
    m_sentenceLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_sentenceLabel->setText(u"准备朗读……"_s);

    // The bar counts in characters of the text, the unit of Sentence::offset, not in sentences.
    // QProgressBar takes int, hence the cap; ShowSentence caps its value to match.
    m_progress->setRange(0, int(qMin<qsizetype>(textLength, std::numeric_limits<int>::max())));
    m_progress->setValue(0);
    m_progress->setFormat(u"已读 %p%"_s);

    m_stopButton->setDefault(true);
    m_stopButton->setObjectName(u"stop"_s);
    m_stopButton->setAccessibleName(u"停止"_s);
    m_stopButton->setToolTip(u"Esc"_s);
    connect(m_stopButton, &QPushButton::clicked, this, &ReaderWindow::StopRequested);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Esc clicks the button rather than emitting the signal itself, so key and button share one
    // path.
    connect(escape, &QShortcut::activated, m_stopButton, &QPushButton::click);

    m_speedLabel->setObjectName(u"speed"_s);
    ShowSpeed(m_speed);

    // The keys act wherever the focus is in the window: a button that has it does not take Space
    // or the arrows for itself.
    m_pauseButton = AddControl(u"pause"_s, u"暂停"_s, u"空格"_s, QKeySequence(Qt::Key_Space),
                               &ReaderWindow::TogglePause);
    // The order of these calls is the order of the buttons in the row, as m_controls is walked
    // from front to back below.
    AddControl(u"previousParagraph"_s, u"上一段"_s, u"↑"_s, QKeySequence(Qt::Key_Up),
               &ReaderWindow::PreviousParagraph);
    AddControl(u"previousSentence"_s, u"上一句"_s, u"←"_s, QKeySequence(Qt::Key_Left),
               &ReaderWindow::PreviousSentence);
    AddControl(u"nextSentence"_s, u"下一句"_s, u"→"_s, QKeySequence(Qt::Key_Right),
               &ReaderWindow::NextSentence);
    AddControl(u"nextParagraph"_s, u"下一段"_s, u"↓"_s, QKeySequence(Qt::Key_Down),
               &ReaderWindow::NextParagraph);
    QAbstractButton *slower = AddControl(u"slower"_s, u"减慢"_s, u"−"_s,
                                         QKeySequence(Qt::Key_Minus), &ReaderWindow::Slower);
    QAbstractButton *faster = AddControl(u"faster"_s, u"加快"_s, u"+"_s, QKeySequence(Qt::Key_Plus),
                                         &ReaderWindow::Faster);
    // The same keys on the keypad, and "=" for the "+" that shares its key.
    for (const auto &[key, button] :
         { std::pair{ QKeySequence(Qt::KeypadModifier | Qt::Key_Minus), slower },
           std::pair{ QKeySequence(Qt::KeypadModifier | Qt::Key_Plus), faster },
           std::pair{ QKeySequence(Qt::Key_Equal), faster } }) {
        // These click the button instead of calling the action, so they too do nothing once
        // ShowFailure has disabled it.
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    }

    // Two rows, so that the window stays as narrow as before: where to read, then how.
    auto *controls = new QHBoxLayout;
    // The two speed buttons are in m_controls so that a failure disables them as well, but they
    // belong to the second row and are passed over here.
    for (QAbstractButton *control : std::as_const(m_controls)) {
        if (control != slower && control != faster)
            controls->addWidget(control);
    }
    controls->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(slower);
    buttons->addWidget(m_speedLabel);
    buttons->addWidget(faster);
    buttons->addStretch();
    buttons->addWidget(m_stopButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel);
    // The stretch gives the sentence whatever height is gained when the window grows.
    layout->addWidget(m_sentenceLabel, 1);
    layout->addWidget(m_progress);
    layout->addLayout(controls);
    layout->addLayout(buttons);
    resize(560, 240);
}

// Makes a button and a key for one action. The key clicks the button, and the button calls the
// action, so disabling the button silences both. Each one is added to m_controls, through which
// ShowFailure finds it.
QAbstractButton *ReaderWindow::AddControl(const QString &name, const QString &text,
                                          const QString &keyName, const QKeySequence &key,
                                          void (ReaderWindow::*action)())
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setAccessibleDescription(u"快捷键：%1"_s.arg(keyName));
    button->setToolTip(keyName);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, action);
    auto *shortcut = new QShortcut(key, this);
    connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
    m_controls.append(button);
    return button;
}

void ReaderWindow::TogglePause()
{
    if (m_failed)
        return;
    // The state is changed before the signal goes out, so a receiver that asks Paused() gets the
    // new answer. The button names what the next press will do, not the present state.
    m_paused = !m_paused;
    const QString text = m_paused ? u"继续"_s : u"暂停"_s;
    m_pauseButton->setText(text);
    m_pauseButton->setAccessibleName(text);
    emit PauseRequested(m_paused);
}

void ReaderWindow::Jump(int index)
{
    // Callers may pass an index one step outside the list: going back from sentence 0 gives -1,
    // which is dropped here, so the reading neither wraps round nor restarts.
    if (m_failed || index < 0 || index >= m_sentences.size())
        return;
    // While paused the window shows where reading will go on.
    ShowSentence(index);
    emit JumpRequested(index);
}

void ReaderWindow::PreviousSentence()
{
    Jump(m_current - 1);
}

void ReaderWindow::NextSentence()
{
    Jump(m_current + 1);
}

void ReaderWindow::PreviousParagraph()
{
    // The start of the paragraph before the one being read; the first paragraph's own start.
    const auto at = std::upper_bound(m_paragraphStarts.begin(), m_paragraphStarts.end(), m_current);
    // No start lies at or before the current sentence only when there are no sentences, as the
    // first start is otherwise 0.
    if (at == m_paragraphStarts.begin())
        return;
    // With starts 0, 4 and 9 and sentence 6 being read, the search stops at 9, own is 1 and the
    // jump goes to 0. From sentence 2, own is 0 and the jump goes to 0 as well.
    const qsizetype own = at - m_paragraphStarts.begin() - 1;
    Jump(m_paragraphStarts[qMax<qsizetype>(0, own - 1)]);
}

void ReaderWindow::NextParagraph()
{
    // The first start beyond the current sentence: with starts 0, 4 and 9, sentence 4 leads to 9.
    // In the last paragraph there is none, and the reading goes on undisturbed.
    const auto at = std::upper_bound(m_paragraphStarts.begin(), m_paragraphStarts.end(), m_current);
    if (at != m_paragraphStarts.end())
        Jump(*at);
}

void ReaderWindow::ChangeSpeed(int steps)
{
    if (m_failed)
        return;
    const int *at = std::find(std::begin(Speeds), std::end(Speeds), m_speed);
    const qsizetype last = qsizetype(std::size(Speeds)) - 1;
    // Steps are counted in places in the list, not in percent. The clamp holds the ends, and would
    // also bring back a speed that was not found, whose place is one past the last.
    const qsizetype next = std::clamp<qsizetype>((at - std::begin(Speeds)) + steps, 0, last);
    // Already at the slowest or fastest step: nothing is emitted, so the speed is not stored or
    // set again.
    if (Speeds[next] == m_speed)
        return;
    ShowSpeed(Speeds[next]);
    emit SpeedChosen(m_speed);
}

void ReaderWindow::Slower()
{
    ChangeSpeed(-1);
}

void ReaderWindow::Faster()
{
    ChangeSpeed(1);
}

// Emits nothing, so showing the starting speed does not count as the user's choice. ChangeSpeed
// emits SpeedChosen itself, after this has set m_speed.
void ReaderWindow::ShowSpeed(int percent)
{
    m_speed = NearestSpeed(percent);
    m_speedLabel->setText(u"语速：%1%"_s.arg(m_speed));
    m_speedLabel->setAccessibleName(m_speedLabel->text());
}

// Follows the player's SentenceStarted and also serves Jump. It must not emit JumpRequested, or
// each sentence the player begins would send it a jump back.
void ReaderWindow::ShowSentence(int index)
{
    if (index < 0 || index >= m_sentences.size())
        return;
    m_current = index;
    m_sentenceLabel->setText(ShownText(m_sentences[index].text));
    // The offset is where the sentence begins, so the bar shows what lies before it: offset 200 in
    // a text of 1000 is 20%.
    m_progress->setValue(int(qMin<qsizetype>(m_sentences[index].offset, m_progress->maximum())));
}

void ReaderWindow::ShowFinished()
{
    // The last sentence leaves the bar at its own beginning, so the end has to be set here.
    m_progress->setValue(m_progress->maximum());
}

void ReaderWindow::ShowFailure(const QString &message)
{
    m_sentenceLabel->setText(message);
    m_progress->hide();
    // Nothing resets this flag. The stop button is not in m_controls and so stays usable, now as
    // the way to close.
    m_failed = true;
    for (QAbstractButton *control : std::as_const(m_controls))
        control->setEnabled(false);
    m_stopButton->setText(u"关闭"_s);
    m_stopButton->setAccessibleName(u"关闭"_s);
}

void ReaderWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Closing the window ends the reading through the same signal as the stop button.
    emit StopRequested();
}
