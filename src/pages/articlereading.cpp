// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/articlereading.h"

#include <memory>

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QProcess>

#include "platform/textlines.h"
#include "storage/articletext.h"
#include "webview/webviewpane.h"

using namespace Qt::StringLiterals;

namespace {

// How often a double-click in the document is looked for while a reader reads.
constexpr int JumpWatchMs = 250;
// A reader whose start place the view does not tell in this time starts at the beginning.
constexpr int StartPlaceWaitMs = 3000;
// The reader refuses larger files, and so nothing beyond them needs mapping.
constexpr qint64 MaxArticleBytes = 16 * 1024 * 1024;

// Kept in the scripts' own world of the document, so that nothing of it is in the article, and
// set up again in a document that lacks it. Blanks are what the reader's text and the document's
// may differ in; everything else is counted alike on both sides. The mark is spans around the
// sentence's text, removed again before any other mark and when the reading ends; the article
// page never stores its document.
const QString Prelude = uR"JS(
(function () {
    if (window.zivodeReading) return;
    var z = window.zivodeReading = { lastUser: -1e9, click: null, jump: -1, spans: [] };
    z.blank = /[\s\u00AD\uFFFC\p{Cc}\p{Cf}]/gu;
    var user = function () { z.lastUser = Date.now(); };
    ['wheel', 'touchmove', 'keydown'].forEach(function (type) {
        document.addEventListener(type, user, { capture: true, passive: true });
    });
    document.addEventListener('mousedown', function (e) { user(); z.click = e.target; }, true);
    document.addEventListener('dblclick', function (e) { z.jump = z.startOf(e.target); }, true);
    z.texts = function () {
        var out = [];
        if (!document.body) return out;
        var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, {
            acceptNode: function (node) {
                for (var e = node.parentElement; e; e = e.parentElement) {
                    var name = e.localName;
                    if (name === 'script' || name === 'style' || name === 'template' || name === 'title')
                        return NodeFilter.FILTER_REJECT;
                }
                return NodeFilter.FILTER_ACCEPT;
            }
        });
        for (var n = walker.nextNode(); n; n = walker.nextNode()) out.push(n);
        return out;
    };
    z.strip = function (text) { return text.replace(z.blank, ''); };
    z.block = function (node) {
        var e = node && (node.nodeType === 1 ? node : node.parentElement);
        for (; e && e !== document.body && e !== document.documentElement; e = e.parentElement) {
            if (!getComputedStyle(e).display.startsWith('inline') && getComputedStyle(e).display !== 'contents')
                return e;
        }
        return document.body;
    };
    z.startOf = function (node) {
        var block = z.block(node);
        if (!block || block === document.body) return 0;
        var count = 0, texts = z.texts();
        for (var i = 0; i < texts.length; ++i) {
            if (block.contains(texts[i])) return count;
            count += z.strip(texts[i].data).length;
        }
        return -1;
    };
    z.from = function () {
        var selection = getSelection();
        if (selection && selection.rangeCount && !selection.isCollapsed)
            return z.startOf(selection.getRangeAt(0).startContainer);
        if (z.click && document.contains(z.click)) return z.startOf(z.click);
        return -1;
    };
    z.takeJump = function () { var jump = z.jump; z.jump = -1; return jump; };
    z.clear = function () {
        var parents = [];
        z.spans.forEach(function (span) {
            var parent = span.parentNode;
            if (!parent) return;
            while (span.firstChild) parent.insertBefore(span.firstChild, span);
            parent.removeChild(span);
            parents.push(parent);
        });
        z.spans = [];
        parents.forEach(function (parent) { parent.normalize(); });
    };
    // Where the character that is the count-th not blank lies within a node's text.
    var within = function (data, count) {
        for (var i = 0; i < data.length; ++i) {
            if (!z.strip(data[i]).length) continue;
            if (count-- === 0) return i;
        }
        return data.length;
    };
    z.mark = function (at, sentence) {
        z.clear();
        var want = z.strip(sentence);
        if (!want.length) return '';
        var texts = z.texts(), starts = [], all = '';
        texts.forEach(function (t) { starts.push(all.length); all += z.strip(t.data); });
        var found = all.substr(at, want.length) === want ? at : -1;
        if (found < 0) {
            var after = all.indexOf(want, at), before = all.lastIndexOf(want, at);
            if (after < 0) found = before;
            else if (before < 0) found = after;
            else found = at - before <= after - at ? before : after;
        }
        if (found < 0) return '';
        var end = found + want.length;
        for (var i = 0; i < texts.length; ++i) {
            var length = all.length;
            var next = i + 1 < texts.length ? starts[i + 1] : length;
            if (next <= found || starts[i] >= end || next === starts[i]) continue;
            var node = texts[i];
            var a = found > starts[i] ? within(node.data, found - starts[i]) : 0;
            var b = end < next ? within(node.data, end - starts[i] - 1) + 1 : node.data.length;
            if (a > 0) { node = node.splitText(a); b -= a; }
            if (b < node.data.length) node.splitText(b);
            var span = document.createElement('span');
            span.setAttribute('data-zivode-reading', '');
            span.style.backgroundColor = 'rgba(110, 160, 255, 0.22)';
            span.style.borderRadius = '2px';
            node.parentNode.insertBefore(span, node);
            span.appendChild(node);
            z.spans.push(span);
        }
        var first = z.spans[0];
        // The user who scrolled a moment ago is looking elsewhere; the view follows again later.
        if (first && Date.now() - z.lastUser > 4000) {
            var rect = first.getBoundingClientRect();
            if (rect.top < 0 || rect.bottom > innerHeight)
                first.scrollIntoView({ block: 'center' });
        }
        return z.spans.map(function (s) { return s.textContent; }).join('');
    };
})();
)JS"_s;

// QJsonDocument needs an array or object at the top, so the text goes in as the only element of a
// list. The compact form puts nothing outside the brackets, and cutting one character off each end
// leaves the literal alone: ["a"] becomes "a", with quotes and line breaks in the text already
// escaped.
QString Quoted(const QString &text)
{
    // A JSON string is a JavaScript string literal.
    return QString::fromUtf8(
                   QJsonDocument::fromVariant(QVariantList{ text }).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
}

} // namespace

ArticleReading::ArticleReading(WebViewPane *pane, QObject *parent) : QObject(parent), m_pane(pane)
{
    // Only the interval is set here. Launch starts the watch, and it stops again when the reader
    // or the pane is gone.
    m_jumpWatch.setInterval(JumpWatchMs);
    connect(&m_jumpWatch, &QTimer::timeout, this, &ArticleReading::LookForJump);
}

// The count is zero-based: in "a b c", count 1 passes over 'a' and the blank and gives 2, the
// place of 'b'. A count past the last such character gives the text's size, as does any count in
// an empty text.
qsizetype ArticleReading::OffsetOfNonBlank(QStringView text, qsizetype count)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The order of the two tests matters: a blank ends the condition before the count is
        // lowered.
        if (!text[i].isSpace() && count-- == 0)
            return i;
    }
    return text.size();
}

// Undoes OffsetOfNonBlank: offset 2 in "a b c" has only 'a' before it and gives 1, and count 1
// leads back to 2. An offset past the end counts the whole text.
qsizetype ArticleReading::NonBlankBefore(QStringView text, qsizetype offset)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < qMin(offset, text.size()); ++i) {
        if (!text[i].isSpace())
            ++count;
    }
    return count;
}

QString ArticleReading::MarkScript(qsizetype nonBlank, const QString &sentence)
{
    // The args fill the short call alone, not the prelude, because the member call binds before
    // the plus. The sentence goes in last, so a "%1" or "%2" that it holds is not taken for a
    // place to fill.
    return Prelude + u"zivodeReading.mark(%1, %2);"_s.arg(nonBlank).arg(Quoted(sentence));
}

QString ArticleReading::ClearScript()
{
    // The prelude goes first so that the object exists even in a document loaded since the last
    // mark; where it is already set up, it returns at once and keeps its state.
    return Prelude + u"zivodeReading.clear();"_s;
}

void ArticleReading::PrepareDocument()
{
    // The script knows only the clicks made after its listeners are in place, so a click made
    // before this runs cannot become a start place.
    if (m_pane)
        m_pane->ExecuteScript(Prelude);
}

const QString &ArticleReading::Text()
{
    // The text is read at its first use and kept until Launch is given another path. The flag is
    // set before the read, so a file that cannot be read or extracted is not tried again for each
    // sentence; the text then stays empty, and both conversions give 0 for it.
    if (!m_textRead) {
        m_textRead = true;
        if (const Result<QByteArray> read = ReadTextBytesUpTo(m_articlePath, MaxArticleBytes)) {
            const ArticleText text = ExtractArticleText(*read);
            if (text.Ok())
                m_text = text.Joined();
        }
    }
    return m_text;
}

void ArticleReading::Start(const QString &articlePath)
{
    // The reader loads while the view tells where the user was, and is told the place then. The
    // view answers at once unless it is gone or stuck; either way the reader starts reading.
    const QPointer<QProcess> reader = Launch(articlePath);
    if (!reader)
        return;
    // Without a ready view there is no document to ask, but the reader still has to be told a
    // place before it reads.
    if (!m_pane || m_pane->CurrentState() != WebViewPane::State::Ready) {
        MoveReader(reader, 0);
        return;
    }
    // One timer serves both ways out: whichever comes first, its timeout or the view's answer, has
    // the reader told its place and the timer deleted. The answer's callback uses the timer, so it
    // must not run after that deletion.
    auto *waiting = new QTimer(this);
    waiting->setSingleShot(true);
    connect(waiting, &QTimer::timeout, this, [waiting, reader] {
        waiting->deleteLater();
        MoveReader(reader, 0);
    });
    // Started before the script is sent, so that an answer, however early, finds a running timer
    // to stop.
    waiting->start(StartPlaceWaitMs);
    m_pane->EvaluateScript(Prelude + u"zivodeReading.from();"_s, waiting,
                           [this, waiting, reader](const QVariant &place) {
                               waiting->stop();
                               waiting->deleteLater();
                               bool number = false;
                               // The script answers with a count of characters that are not blank,
                               // or -1 when there is neither a selection nor a click to go by.
                               // That, and an answer that is no number, become place 0; a count
                               // such as 12 is turned into an offset in the reader's text.
                               const qsizetype at = place.toLongLong(&number);
                               // The reader may have ended while the view was answering, and the
                               // guarded pointer is null then.
                               if (reader)
                                   MoveReader(reader,
                                              number && at > 0 ? OffsetOfNonBlank(Text(), at) : 0);
                           });
}

QProcess *ArticleReading::Launch(const QString &articlePath)
{
    // The text belongs to one path. Another reader on the same article uses it again, while a new
    // path drops it, so that offsets are not worked out in the former article's text.
    if (articlePath != m_articlePath) {
        m_articlePath = articlePath;
        m_textRead = false;
        m_text.clear();
    }
    // What an earlier reader still tells is not followed.
    const auto started = std::make_shared<QPointer<QProcess>>();
    // A reader that cannot be started is not reported.
    QProcess *reader = StartFollowedReader(m_articlePath, this,
                                           [this, started](const ReaderPosition &position) {
                                               // The shared pointer is null until the reader has
                                               // been returned, so what is told before that is
                                               // dropped. Afterwards only the reader that m_reader
                                               // holds is followed: once B is started after A, A's
                                               // positions fail this test.
                                               if (*started && *started == m_reader)
                                                   Follow(position);
                                           });
    // A failed start leaves m_reader, its watch and its mark as they were.
    if (!reader)
        return nullptr;
    *started = reader;
    // The mark follows the reader started last; an earlier one's end leaves it.
    connect(reader, &QObject::destroyed, this, [this, reader] { Ended(reader); });
    // An earlier reader is still there, and its positions are about to be ignored. Its last mark
    // is removed now, as it would otherwise stay until the new reader tells its first sentence.
    if (m_reader && m_pane)
        m_pane->ExecuteScript(ClearScript());
    m_reader = reader;
    // Starting a timer that already runs only begins its interval again, so one watch serves
    // however many readers were started.
    m_jumpWatch.start();
    return reader;
}

void ArticleReading::Follow(const ReaderPosition &position)
{
    if (!m_pane)
        return;
    // The reader's offset is turned into the count that the document shares with it: offset 4 in
    // "a b c" becomes 2. The sentence goes along because the script checks that place against it
    // and otherwise takes the nearest place with the same text.
    m_pane->ExecuteScript(MarkScript(NonBlankBefore(Text(), position.offset), position.text));
}

void ArticleReading::Ended(QProcess *reader)
{
    // Qt clears guarded pointers before it emits destroyed, so m_reader is already null when the
    // reader started last has ended. With A and then B started, A's end finds B here and changes
    // nothing; B's end finds null and goes on. The pointer passed in is only compared, as its
    // object is being destroyed.
    if (m_reader && m_reader != reader)
        return;
    m_jumpWatch.stop();
    if (m_pane)
        m_pane->ExecuteScript(ClearScript());
}

void ArticleReading::LookForJump()
{
    // The watch ends itself once there is no view to ask or no reader to move; the next Launch
    // starts it again.
    if (!m_pane || !m_reader) {
        m_jumpWatch.stop();
        return;
    }
    // Taking the jump also resets it to -1 in the document, so one double-click moves the reader
    // once and not at each tick.
    m_pane->EvaluateScript(Prelude + u"zivodeReading.takeJump();"_s, this,
                           [this](const QVariant &jump) {
                               bool number = false;
                               const qsizetype at = jump.toLongLong(&number);
                               // Here 0 is a real target, a double-click in the article's first
                               // block, and only -1 means that there was none. The reader is
                               // looked at again because the answer comes later than the question,
                               // and by then it may have ended.
                               if (number && at >= 0 && m_reader)
                                   MoveReader(m_reader, OffsetOfNonBlank(Text(), at));
                           });
}
