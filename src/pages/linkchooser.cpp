// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/linkchooser.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QVBoxLayout>

#include "pages/articlefind.h"
#include "search/articlesearch.h"
#include "storage/articleindex.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

// An article's file is read this far for its headings.
constexpr qint64 MaxArticleBytes = 16 * 1024 * 1024;

// What an address's path may not hold as it is: what would end the path or the attribute, or is
// not seen.
QString EscapedPathPart(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || QStringView(u"%#?\"'<>\\`").contains(c))
            escaped += QString::fromLatin1(QUrl::toPercentEncoding(QString(c)));
        else
            escaped += c;
    }
    return escaped;
}

// The headings of the article that a link can lead to: those with an id, in their order.
QList<std::pair<QString, QString>> HeadingsOf(const QString &fileName)
{
    QList<std::pair<QString, QString>> headings;
    QFile file(ArticleFilePath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return headings;
    const QString html = QString::fromUtf8(file.read(MaxArticleBytes));
    static const QRegularExpression heading(
            u"<h([1-6])\\b([^>]*)>(.*?)</h\\1\\s*>"_s,
            QRegularExpression::CaseInsensitiveOption
                    | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression id(u"\\bid\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"_s,
                                       QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpressionMatch &match : heading.globalMatch(html)) {
        const QRegularExpressionMatch named = id.match(match.captured(2));
        if (!named.hasMatch())
            continue;
        const QString name = named.captured(1) + named.captured(2) + named.captured(3);
        const QString text =
                QTextDocumentFragment::fromHtml(match.captured(3)).toPlainText().simplified();
        if (!name.isEmpty())
            headings.append({ name, text.isEmpty() ? name : text });
    }
    return headings;
}

} // namespace

QString ArticleLinkAddress(const QString &fileName, const QString &heading)
{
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
    if (IsWebAddress()) {
        ShowHeadings();
        return;
    }
    QList<qsizetype> found;
    if (text.trimmed().isEmpty()) {
        for (qsizetype i = 0; i < ArticleList.size(); ++i)
            found.append(i);
    } else if (ArticleSearch *search = ArticleSearchOfFolder()) {
        found = search->FindArticles(ArticleList, text.trimmed());
    }
    for (qsizetype position : found) {
        const ArticleRecord &record = ArticleList.at(position);
        auto *item = new QListWidgetItem(record.Title, m_articles);
        item->setData(Qt::UserRole, ArticleFileName(record.Title));
    }
    if (m_articles->count() > 0)
        m_articles->setCurrentRow(0);
    ShowHeadings();
}

void LinkChooser::ShowHeadings()
{
    m_headings->clear();
    const QListWidgetItem *item = m_articles->currentItem();
    m_headings->setEnabled(item != nullptr);
    if (!item)
        return;
    m_headings->addItem(u"（文章开头）"_s, QString());
    for (const auto &[name, text] : HeadingsOf(item->data(Qt::UserRole).toString()))
        m_headings->addItem(text, name);
}

void LinkChooser::Choose()
{
    if (IsWebAddress()) {
        const QString address =
                QString::fromLatin1(QUrl(m_query->text().trimmed()).toEncoded(QUrl::FullyEncoded));
        m_chosen = { address, m_query->text().trimmed() };
        accept();
        return;
    }
    const QListWidgetItem *item = m_articles->currentItem();
    if (!item)
        return;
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
            if (row >= 0 && row < m_articles->count())
                m_articles->setCurrentRow(row);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
