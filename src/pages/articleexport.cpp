// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/articleexport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/application.h"
#include "platform/wholefile.h"
#include "shell/form1.h"
#include "storage/articleindex.h"
#include "storage/storednames.h"
#include "webview/engine.h"

using namespace Qt::StringLiterals;

void ExportArticleToPdf(const ArticleRecord &article,
                        std::function<void(const QString &target)> exported)
{
    // The file is looked for before the dialog opens, so nobody picks a target for an article that
    // cannot be exported.
    const QString articlePath = ArticlePathOf(article.Title);
    if (!QFileInfo(articlePath).isFile()) {
        ShowErrorBox(u"无法导出文章“%1”：它的文件“%2”不存在。"_s.arg(article.Title, articlePath));
        return;
    }
    const QString suggested = QDir::homePath() + u'/' + article.Title + u".pdf"_s;
    QString target =
            QFileDialog::getSaveFileName(Form1, u"导出为 PDF"_s, suggested, u"PDF 文件 (*.pdf)"_s);
    // An empty name means the dialog was cancelled, which ends the export without a message.
    if (target.isEmpty())
        return;
    // "notes" becomes "notes.pdf", while "notes.PDF" stays as it is.
    if (!target.endsWith(u".pdf"_s, Qt::CaseInsensitive))
        target += u".pdf"_s;
    ExportArticleToPdfFile(article.Title, articlePath, target, std::move(exported));
}

void ExportArticleToPdfFile(const QString &title, const QString &articlePath, const QString &target,
                            std::function<void(const QString &target)> exported)
{
    // The handler owns copies of the target and the callback, so it does not depend on this
    // function's arguments still being there when the PDF arrives.
    WebEngine::Instance().PrintToPdf(
            QUrl::fromLocalFile(articlePath), title, Form1,
            [target, exported = std::move(exported)](const QByteArray &pdf,
                                                     const QString &problem) {
                // No bytes means that printing failed, and the problem text then says why.
                if (pdf.isEmpty()) {
                    ShowErrorBox(u"文章没有导出：%1"_s.arg(problem));
                    return;
                }
                if (const Outcome written = WriteWholeFile(target, pdf); !written) {
                    ShowErrorBox(u"文章没有导出：%1"_s.arg(written.Message()));
                    return;
                }
                // The callback may be left out, and calling an empty std::function would throw.
                if (exported)
                    exported(target);
            });
}
