// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/articlelinks.h"

#include <functional>
#include <optional>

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

// QUrl keeps the scheme in lower case, so an address typed with HTTPS matches as well.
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
    // JSON quoting turns the text into a script literal, so quotes, backslashes or line breaks in
    // an address cannot end the string early. A JSON document needs an array or object at its top,
    // hence the one-element array that the script opens with [0].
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

// The title of the article a file address leads to inside the articles folder, when no such file
// is there: it was renamed or deleted since the link was made.
std::optional<QString> MissingArticleTitle(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString folder = QDir::cleanPath(ArticleFilePath(QString()));
    const QString path = QDir::cleanPath(url.toLocalFile());
    if (!path.startsWith(folder + u'/') || !path.endsWith(u".html"_s, Qt::CaseInsensitive))
        return std::nullopt;
    const QFileInfo file(path);
    if (file.exists() || file.isSymLink())
        return std::nullopt;
    return file.fileName().chopped(5);
}

// Shows another article of the collection in the pane: at the section the link names, or scrolled
// to the place it was left at.
void ShowArticleAt(const QString &file, const QString &section, std::optional<double> scrollY)
{
    WebViewPane *pane = ArticlePage->WebView;
    ArticleTrail &trail = ArticlePage->Trail;
    QObject::disconnect(trail.Arrival);
    CurrentArticleFile = file;
    CurrentArticlePath = ArticleFilePath(file);
    CaptionCurrentArticle();
    QUrl address = ArticleAddress();
    trail.Arriving = scrollY;
    if (scrollY) {
        trail.Arrival = QObject::connect(
                pane, &WebViewPane::LoadScriptDone, pane,
                [pane, address, y = *scrollY](const QUrl &url) {
                    if (!ArticlePage || url.adjusted(QUrl::RemoveFragment) != address)
                        return;
                    QObject::disconnect(ArticlePage->Trail.Arrival);
                    ArticlePage->Trail.Arriving.reset();
                    pane->ExecuteScript(u"window.scrollTo(0, %1);"_s.arg(y));
                });
    } else if (!section.isEmpty() && address.isLocalFile()) {
        address.setFragment(section);
    }
    pane->Navigate(address);
}

// Hands the place of the article shown to `then`, once the view has said how far it is scrolled.
void WithCurrentPlace(std::function<void(const ArticlePlace &)> then)
{
    if (!ArticlePage || !ArticlePage->WebView)
        return;
    const QString file = CurrentArticleFile;
    if (const std::optional<double> arriving = ArticlePage->Trail.Arriving) {
        then({ file, *arriving });
        return;
    }
    WebViewPane *pane = ArticlePage->WebView;
    pane->EvaluateScript(u"window.scrollY"_s, pane,
                         [file, then = std::move(then)](const QVariant &scrollY) {
                             // Another article was gone to while the view answered.
                             if (!ArticlePage || CurrentArticleFile != file)
                                 return;
                             then({ file, scrollY.toDouble() });
                         });
}

void FollowArticleLink(const QString &file, const QString &section)
{
    WithCurrentPlace([file, section](const ArticlePlace &left) {
        ArticlePage->Trail.Leave(left);
        ShowArticleAt(file, section, std::nullopt);
    });
}

} // namespace

QString LinkedArticleFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return QString();
    const QString folder = QDir::cleanPath(ArticleFilePath(QString()));
    // cleanPath resolves "..", so an address that climbs out of the folder fails the prefix test
    // below; the slash in that test keeps out a sibling folder whose name merely begins the same.
    const QString path = QDir::cleanPath(url.toLocalFile());
    if (!path.startsWith(folder + u'/') || !path.endsWith(u".html"_s, Qt::CaseInsensitive))
        return QString();
    // A link inside the folder that leads out of it leads to no article.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, and isFile then fails.
    const QFileInfo target(QFileInfo(path).canonicalFilePath());
    if (canonicalFolder.isEmpty() || !target.isFile()
        || !target.filePath().startsWith(canonicalFolder + u'/'))
        return QString();
    // With the folder "/d/文章" (5 characters) and the path "/d/文章/a.html", mid(6) gives "a.html".
    return path.mid(folder.size() + 1);
}

QString RefusedNavigationText(const QUrl &url, bool linkClicked)
{
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
    if (linkClicked) {
        if (const std::optional<QString> title = MissingArticleTitle(url))
            return u"文章“%1”不存在：它也许已被改名或删除。"_s.arg(*title);
        return u"无法打开链接“%1”：只能打开文章文件夹中的文章和网址。"_s.arg(target);
    }
    return u"文章要转到“%1”，已拒绝。"_s.arg(target);
}

void ArticleNavigationAsked(const QUrl &url, bool linkClicked)
{
    if (!ArticlePage || !ArticlePage->WebView)
        return;
    if (linkClicked) {
        if (const QString file = LinkedArticleFile(url); !file.isEmpty()) {
            FollowArticleLink(file, url.fragment(QUrl::FullyEncoded));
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

void ArticleGoBack()
{
    if (!ArticlePage || !ArticlePage->Trail.CanGoBack())
        return;
    WithCurrentPlace([](const ArticlePlace &current) {
        if (const std::optional<ArticlePlace> place = ArticlePage->Trail.Back(current))
            ShowArticleAt(place->File, QString(), place->ScrollY);
    });
}

void ArticleGoForward()
{
    if (!ArticlePage || !ArticlePage->Trail.CanGoForward())
        return;
    WithCurrentPlace([](const ArticlePlace &current) {
        if (const std::optional<ArticlePlace> place = ArticlePage->Trail.Forward(current))
            ShowArticleAt(place->File, QString(), place->ScrollY);
    });
}
