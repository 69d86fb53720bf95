// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/linkchooser.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QVBoxLayout>

#include "pages/articlefind.h"
#include "platform/textlines.h"
#include "search/articlesearch.h"
#include "storage/articleindex.h"
#include "storage/htmltags.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

// An article's file is read this far for its headings.
constexpr qint64 MaxArticleBytes = 16 * 1024 * 1024;

// What an address's path may not hold as it is: what would end the path or the attribute, or is
// not seen.
QString EscapedPathPart(const QString &text)
{
    // The percent sign is escaped as well, so that a name is read back as it was: "a b#1" becomes
    // "a%20b%231", and "50%20" becomes "50%2520" instead of turning into "50" and a blank. Only
    // ASCII characters are encoded; others pass unchanged, which also keeps the two halves of a
    // surrogate pair together.
    QString escaped;
    for (const QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || QStringView(u"%#?\"'<>\\`").contains(c))
            escaped += QString::fromLatin1(QUrl::toPercentEncoding(QString(c)));
        else
            escaped += c;
    }
    return escaped;
}

bool IsHeading(const QByteArray &name)
{
    // The size is tested first, which makes both positions valid. "hr" and "h7" fail on the second
    // character, and only a lower-case 'h' is taken.
    return name.size() == 2 && name.at(0) == 'h' && name.at(1) >= '1' && name.at(1) <= '6';
}

// Where the heading's text ends, up to `bound`: at its end tag ("</h2", then a blank, '/' or
// '>'), else at the bound.
qsizetype HeadingEnd(QByteArrayView html, qsizetype from, qsizetype bound, const QByteArray &name)
{
    const QByteArrayView text = html.first(bound);
    // With the name "h2", the text "Hi</b></h2>" is first tried at 2, where "b>" does not match,
    // and then at 6, which is returned. The character after the name is tested so that a longer
    // name that begins alike does not end the heading. A name that reaches exactly to the bound
    // counts as an end tag.
    for (qsizetype at = from; (at = text.indexOf("</", at)) >= 0; at += 2) {
        const qsizetype after = at + 2 + name.size();
        if (after <= bound
            && text.sliced(at + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0
            && (after == bound || text.at(after) == '>' || text.at(after) == '/'
                || QByteArrayView(" \t\n\r\f").contains(text.at(after))))
            return at;
    }
    return bound;
}

// The headings of the article that a link can lead to: those with an id, in their order. A
// heading left open ends where the next one starts, as a browser ends it there.
QList<std::pair<QString, QString>> HeadingsOf(const QString &fileName)
{
    QList<std::pair<QString, QString>> headings;
    const QString path = ArticleFilePath(fileName);
    const Result<QByteArray> read = ReadTextBytesUpTo(path, MaxArticleBytes);
    // An article that cannot be read has no headings to offer, and the chooser then shows only its
    // beginning.
    if (!read)
        return headings;
    const QByteArray &html = *read;
    QList<HtmlStartTag> tags;
    ForEachHtmlStartTag(html, [&tags](const HtmlStartTag &tag) {
        // Headings without an id are collected too: no link can lead to them, but their start
        // still ends the text of an open heading before them.
        if (IsHeading(tag.Name))
            tags.append(tag);
    });
    for (qsizetype k = 0; k < tags.size(); ++k) {
        const HtmlStartTag &tag = tags.at(k);
        const auto id = std::find_if(tag.Attributes.cbegin(), tag.Attributes.cend(),
                                     [](const HtmlAttribute &a) { return a.Name == "id"; });
        // An empty id is treated like a missing one.
        if (id == tag.Attributes.cend() || id->ValueEnd == id->ValueStart)
            continue;
        const QString name = QString::fromUtf8(
                QByteArrayView(html).sliced(id->ValueStart, id->ValueEnd - id->ValueStart));
        // The last heading has no next one and may run to the end of the file.
        const qsizetype bound = k + 1 < tags.size() ? tags.at(k + 1).Start : html.size();
        const qsizetype end = HeadingEnd(html, tag.End, bound, tag.Name);
        // Going through a document fragment drops the tags inside the heading and resolves
        // entities, and simplified joins line breaks and runs of blanks: "<b>A</b> &amp; B" reads
        // "A & B".
        const QString text =
                QTextDocumentFragment::fromHtml(
                        QString::fromUtf8(QByteArrayView(html).sliced(tag.End, end - tag.End)))
                        .toPlainText()
                        .simplified();
        // A heading without text, one that holds only a picture for example, is shown by its id,
        // so that no entry is blank.
        headings.append({ name, text.isEmpty() ? name : text });
    }
    return headings;
}

} // namespace

QString ArticleLinkAddress(const QString &fileName, const QString &heading)
{
    // Each part is escaped on its own and the '#' is put in afterwards. A '#' in the file name
    // thus becomes "%23" and cannot be taken for the start of the heading's id.
    QString address = u"../"_s + ArticlesFolderName() + u'/' + EscapedPathPart(fileName);
    if (!heading.isEmpty())
        address += u'#' + EscapedPathPart(heading);
    return address;
}

LinkChooser::LinkChooser(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(u"链接到文章"_s);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(u"查找文章（标题或正文），或输入网址："_s, this);
    m_query = new QLineEdit(this);
    m_query->setAccessibleName(u"查找文章或网址"_s);
    label->setBuddy(m_query);
    m_articles = new QListWidget(this);
    m_articles->setAccessibleName(u"文章"_s);
    auto *headingLabel = new QLabel(u"链接到文章中的位置："_s, this);
    m_headings = new QComboBox(this);
    m_headings->setAccessibleName(u"文章中的位置"_s);
    headingLabel->setBuddy(m_headings);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                         Qt::Horizontal, this);
    buttons->button(QDialogButtonBox::Ok)->setText(u"链接"_s);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"取消"_s);
    layout->addWidget(label);
    layout->addWidget(m_query);
    layout->addWidget(m_articles);
    layout->addWidget(headingLabel);
    layout->addWidget(m_headings);
    layout->addWidget(buttons);
    resize(420, 360);

    connect(m_query, &QLineEdit::textChanged, this, &LinkChooser::Find);
    connect(m_articles, &QListWidget::currentRowChanged, this, &LinkChooser::ShowHeadings);
    connect(m_articles, &QListWidget::itemActivated, this, &LinkChooser::Choose);
    connect(buttons, &QDialogButtonBox::accepted, this, &LinkChooser::Choose);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The keys stay in the query: Down and Up go through the articles found.
    m_query->installEventFilter(this);
    m_query->setFocus(Qt::OtherFocusReason);
    // The query is empty from the start and has sent no change, so the first list, with all the
    // articles, is filled by this call.
    Find(QString());
}

bool LinkChooser::IsWebAddress() const
{
    const QUrl url(m_query->text().trimmed());
    return url.isValid() && (url.scheme() == u"http"_s || url.scheme() == u"https"_s)
            && !url.host().isEmpty();
}

void LinkChooser::Find(const QString &text)
{
    m_articles->clear();
    // An address needs no article. The list stays empty, and with no current item the headings are
    // emptied and disabled as well.
    if (IsWebAddress()) {
        ShowHeadings();
        return;
    }
    QList<qsizetype> found;
    if (text.trimmed().isEmpty()) {
        for (qsizetype i = 0; i < ArticleList.size(); ++i)
            found.append(i);
    } else if (ArticleSearch *search = ArticleSearchOfFolder()) {
        // Search results are positions in ArticleList, like those of the full list above. Without
        // a search object nothing is found.
        found = search->FindArticles(ArticleList, text.trimmed());
    }
    for (qsizetype position : found) {
        const ArticleRecord &record = ArticleList.at(position);
        // Given the list as its parent, the item adds itself to it and is owned by it. The file
        // name is kept with the item, as the link needs that and not the title.
        auto *item = new QListWidgetItem(record.Title, m_articles);
        item->setData(Qt::UserRole, ArticleFileName(record.Title));
    }
    if (m_articles->count() > 0)
        m_articles->setCurrentRow(0);
    // With nothing found no row becomes current, and this call leaves the heading box empty and
    // disabled.
    ShowHeadings();
}

void LinkChooser::ShowHeadings()
{
    m_headings->clear();
    const QListWidgetItem *item = m_articles->currentItem();
    m_headings->setEnabled(item != nullptr);
    if (!item)
        return;
    // The first entry carries an empty id, which ArticleLinkAddress takes as a link to the article
    // without a '#' part.
    m_headings->addItem(u"（文章开头）"_s, QString());
    for (const auto &[name, text] : HeadingsOf(item->data(Qt::UserRole).toString()))
        m_headings->addItem(text, name);
}

void LinkChooser::Choose()
{
    if (IsWebAddress()) {
        const QString address =
                QString::fromLatin1(QUrl(m_query->text().trimmed()).toEncoded(QUrl::FullyEncoded));
        // The address is stored encoded, while the link's text stays as it was typed. The choice
        // must be set before accept, which ends the dialog's exec and lets the caller read it.
        m_chosen = { address, m_query->text().trimmed() };
        accept();
        return;
    }
    const QListWidgetItem *item = m_articles->currentItem();
    // With no article to link to, the dialog simply stays open.
    if (!item)
        return;
    // An empty id means the article's beginning, and the link then reads as the article's title;
    // otherwise it reads as the heading's text.
    const QString heading = m_headings->currentData().toString();
    m_chosen = { ArticleLinkAddress(item->data(Qt::UserRole).toString(), heading),
                 heading.isEmpty() ? item->text() : m_headings->currentText() };
    accept();
}

bool LinkChooser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_query && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            const int row = m_articles->currentRow() + (key->key() == Qt::Key_Down ? 1 : -1);
            // The selection does not wrap round. In an empty list the current row is -1, so Down
            // gives 0, which is not below the count of 0, and nothing is selected.
            if (row >= 0 && row < m_articles->count())
                m_articles->setCurrentRow(row);
            // The key is used up even at either end of the list, so the query field does not act
            // on it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
