// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/publishdraft.h"

#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include "pages/noticeline.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "webview/webviewpane.h"

using namespace Qt::StringLiterals;

namespace {

// At most one write in this time while the user types, and never more than this behind.
constexpr int DraftInterval = 2000;

// The document's HTML when it changed since the last call (the first call after a load counts as a
// change), else null. It listens to the editor's input events apart from the document's own
// scripts, and reads nothing while nothing changes, so typing is never held up.
const QString PollScript =
        u"(function () {"
        "  var d = window.zivodeDraft;"
        "  if (!d) {"
        "    d = window.zivodeDraft = { changed: true };"
        "    document.addEventListener('input', function () { d.changed = true; }, true);"
        "  }"
        "  if (!d.changed) return null;"
        "  d.changed = false;"
        "  return document.documentElement.innerHTML;"
        "})()"_s;

// How long a question about the text waits for the editor's answer: a render process that dies
// meanwhile never gives one.
constexpr int ChangeAnswerBound = 10000;

const QString BodyScript = u"document.documentElement.innerHTML"_s;

QString RestoreScript(const QString &body)
{
    // QJsonDocument holds an array or an object, not a bare string, so the body travels as a
    // one-element array, which the script opens again with [0]. The JSON quoting keeps quotes and
    // line breaks in the body from ending the script's string.
    const QByteArray quoted = QJsonDocument(QJsonArray{ body }).toJson(QJsonDocument::Compact);
    return u"(function (h) {"
           "  document.documentElement.innerHTML = h;"
           "  document.body.contentEditable = true;"
           "  return true;"
           "})(%1[0])"_s.arg(QString::fromUtf8(quoted));
}

QString TimeOf(const QDateTime &saved)
{
    // Without a valid time the word for "last time" fills the same place in the notice's sentence.
    return saved.isValid() ? saved.toLocalTime().toString(u"M月d日 HH:mm:ss"_s) : u"上次"_s;
}

// What the engine writes for the publish page: the editor's document.
bool LooksLikeOurDownload(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // At most the first 1 << 20 = 1048576 bytes are examined, so an editable mark that stands
    // later in the file does not count.
    const QByteArray head = file.read(1 << 20);
    return head.startsWith("<html") && head.contains("contenteditable=\"true\"");
}

} // namespace

DraftKeeper::DraftKeeper(WebViewPane *pane, QLineEdit *title, QLabel *notice, DraftKey key,
                         QUrl base)
    : QObject(pane),
      m_pane(pane),
      m_title(title),
      m_notice(notice),
      m_key(std::move(key)),
      m_base(std::move(base))
{
    m_timer.setInterval(DraftInterval);
    connect(&m_timer, &QTimer::timeout, this, &DraftKeeper::Poll);
    // These connections are made in the constructor, so they run ahead of handlers the publish
    // page connects to the same signals afterwards.
    connect(pane, &WebViewPane::LoadScriptDone, this, &DraftKeeper::PaneLoaded);
    connect(pane, &WebViewPane::RenderProcessEnded, this, &DraftKeeper::RenderProcessEnded);
    // Taken before a draft replaces the title, so the caller must have filled the entry by now.
    // m_baselineTitle below is taken after it: Differs asks about the first, Take about the
    // second.
    m_openingTitle = m_title->text();
    if (std::optional<Draft> draft = LoadDraft(m_key)) {
        m_saved = true;
        m_draft = std::move(*draft);
        m_title->setText(m_draft.Title);
        Tell(u"已恢复%1保存的草稿：它还没有发表。"_s.arg(TimeOf(m_draft.Saved)));
    }
    m_baselineTitle = m_title->text();
}

void DraftKeeper::PaneLoaded()
{
    // m_restoring is true from construction and again after a render process ended; a further load
    // in between changes nothing here.
    if (!m_restoring || m_discarded)
        return;
    m_restoring = false;
    if (!m_haveOpening)
        ReadOpening();
    // With no draft, the first poll brings the whole document, which Take makes the baseline.
    if (m_saved)
        Restore(m_draft.Body);
    else
        Poll();
    m_timer.start();
}

// Read ahead of a draft put into the editor: scripts run in the order they are asked for.
void DraftKeeper::ReadOpening()
{
    m_pane->EvaluateScript(BodyScript, this, [this](const QVariant &result) {
        if (m_haveOpening || result.typeId() != QMetaType::QString)
            return;
        m_openingBody = result.toString();
        m_haveOpening = true;
    });
}

bool DraftKeeper::Differs(const QString &body) const
{
    // A changed title is enough by itself, whatever is known of the text.
    if (m_title && m_title->text() != m_openingTitle)
        return true;
    if (m_haveOpening)
        return body != m_openingBody;
    // The editor never showed its document: only a draft can hold text of its own.
    return m_saved;
}

void DraftKeeper::WhenChangeKnown(std::function<void(bool changed)> done)
{
    // The copies of `tell` held by the script's answer and by the timer share this flag, so `done`
    // is called once: an answer after 3 seconds makes the timer's call at 10 do nothing.
    auto told = std::make_shared<bool>(false);
    auto tell = [this, told, done = std::move(done)](const QString &body) {
        if (std::exchange(*told, true))
            return;
        const bool changed = Differs(body);
        // Queued even when the answer is known at once, so `done` never runs inside the caller's
        // own call, and is dropped if the keeper is gone by then.
        QMetaObject::invokeMethod(
                this, [done, changed] { done(changed); }, Qt::QueuedConnection);
    };
    if (m_restoring || !m_pane || m_pane->CurrentState() != WebViewPane::State::Ready) {
        tell(m_lastBody);
        return;
    }
    m_pane->EvaluateScript(BodyScript, this, [this, tell](const QVariant &result) {
        tell(result.typeId() == QMetaType::QString ? result.toString() : m_lastBody);
    });
    QTimer::singleShot(ChangeAnswerBound, this, [this, tell] { tell(m_lastBody); });
}

void DraftKeeper::Restore(const QString &body)
{
    m_pane->EvaluateScript(RestoreScript(body), this, [this, body](const QVariant &) {
        m_lastBody = body;
        m_baseline = body;
        m_haveBaseline = true;
    });
}

void DraftKeeper::Poll()
{
    if (m_discarded || !m_pane || m_restoring)
        return;
    m_pane->EvaluateScript(PollScript, this, [this](const QVariant &result) {
        // The render process may have ended since the question was asked; an answer about the old
        // document must not become the new one's baseline.
        if (m_restoring)
            return;
        // Null means no input since the last poll. The last body stands in for it, so a change of
        // the title alone still reaches the draft.
        Take(result.typeId() == QMetaType::QString ? result.toString() : m_lastBody);
    });
}

void DraftKeeper::Take(const QString &body)
{
    // Checked again because the answer comes later than the question: a draft dropped in between
    // would otherwise be written anew.
    if (m_discarded || !m_title)
        return;
    m_lastBody = body;
    if (!m_haveBaseline) {
        m_baseline = body;
        m_haveBaseline = true;
    }
    const QString title = m_title->text();
    // Once a draft exists, it is the measure: text typed and then taken back to the opening state
    // is written too, or the draft would keep the dropped words.
    const bool changed = m_saved ? title != m_draft.Title || body != m_draft.Body
                                 : title != m_baselineTitle || body != m_baseline;
    if (!changed)
        return;
    Draft draft{ title, body, QDateTime::currentDateTimeUtc() };
    // On failure m_draft stays as it was, so the next poll finds the same difference and tries
    // again, even if nothing more is typed.
    if (const Outcome saved = SaveDraft(m_key, draft); !saved) {
        Tell(saved.Message());
        return;
    }
    m_draft = std::move(draft);
    m_saved = true;
}

void DraftKeeper::SaveNow()
{
    // The write happens in Take, once the editor has answered, so callers cannot count on the file
    // when this returns.
    Poll();
}

void DraftKeeper::Discard()
{
    // Saving stops before the file is removed, so a poll still awaiting its answer cannot bring
    // the draft back.
    StopSaving();
    RemoveDraft(m_key);
}

void DraftKeeper::StopSaving()
{
    m_discarded = true;
    m_timer.stop();
}

void DraftKeeper::RenderProcessEnded(const QString &)
{
    if (m_discarded || !m_pane)
        return;
    m_timer.stop();
    // Holds polls back until PaneLoaded sees the reloaded document. The opening text, if already
    // read, is kept, so Differs still compares with what the page first showed.
    m_restoring = true;
    m_haveBaseline = false;
    Tell(m_saved ? u"编辑器的进程意外结束了，编辑器已经重新打开，并恢复了%1保存的草稿。"_s.arg(
                 TimeOf(m_draft.Saved))
                 : u"编辑器的进程意外结束了，编辑器已经重新打开；还没有保存过草稿，没有可以恢复的正文。"_s);
    m_pane->Navigate(m_base);
}

void DraftKeeper::AddNotice(const QString &text)
{
    ::AddNotice(m_notice, text);
}

void DraftKeeper::Tell(const QString &text)
{
    ShowNotice(m_notice, text);
}

QString PartialDownloadName(const QString &path)
{
    return path + u".download"_s;
}

QString RemoveOwnDownloadLeft()
{
    const QString path = OwnDownloadLeft();
    if (path.isEmpty())
        return QString();
    // Matches "myPage.html" and numbered names such as "myPage (2).html", the ones a publish picks
    // for its download.
    static const QRegularExpression ourName(u"^myPage( \\([0-9]+\\))?\\.html$"_s);
    const QFileInfo info(path);
    const QString downloads = DownloadsFolder();
    QString removed;
    // Both the folder and the name must fit before anything is deleted; a note that points
    // elsewhere is just forgotten.
    if (!downloads.isEmpty() && QDir(info.absolutePath()) == QDir(downloads)
        && ourName.match(info.fileName()).hasMatch()) {
        if (IsPlainFile(path) && LooksLikeOurDownload(path) && QFile::remove(path))
            removed = info.fileName();
        // The partial file is judged by its name alone, not its content. If only it was there, the
        // name returned is still that of the finished download.
        const QString partial = PartialDownloadName(path);
        if (IsPlainFile(partial) && QFile::remove(partial) && removed.isEmpty())
            removed = info.fileName();
        SyncFolder(downloads);
    }
    // Comes last, so that a kill during the removal leaves the note for another try.
    ForgetOwnDownload();
    return removed;
}
