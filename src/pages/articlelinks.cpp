// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/articlelinks.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>

#include "pages/articlepage.h"
#include "shell/form1.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

bool IsWebAddress(const QUrl &url)
{
    return url.scheme() == u"http"_s || url.scheme() == u"https"_s;
}

// The question asked before a web address goes to the user's browser: the site the address leads
// to, and the address as the browser is given it.
QString BrowserQuestionText(const QUrl &url)
{
    // Both in plain ASCII: an international host in its encoded form, every other character of the
    // address escaped, so that nothing unseen or reordering can make it read as another.
    const QString host = url.host(QUrl::FullyEncoded);
    const QString address = QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
    QString text = u"这个链接指向网站：\n%1\n\n浏览器将打开的网址：\n%2\n\n"_s.arg(host, address);
    // "name@host" reads as if the name were the site.
    if (!url.userInfo().isEmpty())
        text += u"注意：网址中“@”前面的部分不是网站，这个链接打开的是“%1”。\n\n"_s.arg(host);
    return text + u"要在浏览器中打开吗？"_s;
}

bool AskToOpenInBrowser(const QUrl &url)
{
    QMessageBox box(QMessageBox::Question, u"zivode"_s, BrowserQuestionText(url),
                    QMessageBox::Yes | QMessageBox::No, Form1 ? Form1->window() : nullptr);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Puts the line at the top of the shown document, in place of an earlier one.
QString RefusalScript(const QString &text)
{
    const QByteArray quoted = QJsonDocument(QJsonArray{ text }).toJson(QJsonDocument::Compact);
    return u"(function (text) {"
           u"  let line = document.getElementById('zivode-refused');"
           u"  if (!line) {"
           u"    line = document.createElement('p');"
           u"    line.id = 'zivode-refused';"
           u"    line.style.cssText = 'margin: 0 0 8px 0; padding: 4px; border: 1px solid #c00;"
           u"        color: #c00; background: #fff;';"
           u"    (document.body || document.documentElement).prepend(line);"
           u"  }"
           u"  line.textContent = text;"
           u"})(%1[0]);"_s.arg(QString::fromUtf8(quoted));
}

} // namespace

QString LinkedArticleFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return QString();
    const QString folder = QDir::cleanPath(ArticleFilePath(QString()));
    const QString path = QDir::cleanPath(url.toLocalFile());
    if (!path.startsWith(folder + u'/') || !path.endsWith(u".html"_s, Qt::CaseInsensitive))
        return QString();
    // A link inside the folder that leads out of it leads to no article.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QFileInfo target(QFileInfo(path).canonicalFilePath());
    if (canonicalFolder.isEmpty() || !target.isFile()
        || !target.filePath().startsWith(canonicalFolder + u'/'))
        return QString();
    return path.mid(folder.size() + 1);
}

QString RefusedNavigationText(const QUrl &url, bool linkClicked)
{
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
    if (linkClicked)
        return u"无法打开链接“%1”：只能打开文章文件夹中的文章和网址。"_s.arg(target);
    return u"文章要转到“%1”，已拒绝。"_s.arg(target);
}

void ArticleNavigationAsked(const QUrl &url, bool linkClicked)
{
    if (!ArticlePage || !ArticlePage->WebView)
        return;
    if (linkClicked) {
        if (const QString file = LinkedArticleFile(url); !file.isEmpty()) {
            CurrentArticleFile = file;
            CurrentArticlePath = ArticleFilePath(file);
            CaptionCurrentArticle();
            ArticlePage->WebView->Navigate(ArticleAddress());
            return;
        }
        if (IsWebAddress(url)) {
            // Opened outside zivode, by the user's own browser: never in the pane. The browser is
            // given the very address the question showed.
            if (AskToOpenInBrowser(url))
                QDesktopServices::openUrl(QUrl::fromEncoded(url.toEncoded(QUrl::FullyEncoded)));
            return;
        }
    }
    ArticlePage->WebView->ExecuteScript(RefusalScript(RefusedNavigationText(url, linkClicked)));
}
