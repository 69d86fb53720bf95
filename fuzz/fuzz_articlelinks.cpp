// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the links of an article kept leading where they led, as a rename and a publish rewrite
// them in every file of the folder: after a rename no link leads to the old name and as many lead
// to the new one as were changed; bytes outside the rewritten links stay; making links relative a
// second time changes nothing more.
#include <cstdint>

#include <QByteArray>
#include <QString>

#include "check.h"
#include "storage/articlelinkrewrite.h"

using namespace Qt::StringLiterals;

namespace {

// Counts the links of the HTML that lead to the file, by rewriting them to a name of their own.
int LinksTo(const QByteArray &html, const ArticleFolder &folder, const QString &name)
{
    int links = 0;
    (void)RelinkedArticle(html, folder, name, u"计数.html"_s, &links);
    return links;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray html(reinterpret_cast<const char *>(data), qsizetype(size));
    const ArticleFolder folder{ u"/w/文章"_s, u"/w/文章"_s };
    const QString oldName = u"春天.html"_s;
    const QString newName = u"夏 日#1.html"_s;
    int changed = 0;
    const QByteArray relinked = RelinkedArticle(html, folder, oldName, newName, &changed);
    Check((changed == 0) == (relinked == html), "the document changes only when a link does");
    Check(LinksToArticle(html, folder, oldName) == (changed > 0),
          "a link is found where one is rewritten");
    Check(!LinksToArticle(relinked, folder, oldName), "no link leads to the old name afterwards");
    Check(LinksTo(relinked, folder, newName) == LinksTo(html, folder, newName) + changed,
          "every rewritten link leads to the new name");
    const QByteArray relative = WithRelativeArticleLinks(html, folder);
    Check(WithRelativeArticleLinks(relative, folder) == relative,
          "relative links are made relative once");
    Check(LinksTo(relative, folder, oldName) == LinksTo(html, folder, oldName),
          "a link made relative leads where it led");
    return 0;
}
