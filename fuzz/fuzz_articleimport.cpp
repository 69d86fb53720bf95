// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the import of one page (HTML, Markdown or text, by the first byte) beside a picture and a
// style sheet it may use: any page converts, into at most one article whose title the store takes,
// and nothing is left of the conversion once it is dropped.
#include <atomic>
#include <cstdint>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "check.h"
#include "storage/articleimport.h"
#include "storage/articletitle.h"
#include "storage/storednames.h"

namespace {

void Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    Check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
          "the page could not be written");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The import works in the working directory: the fuzzer's own folders must be given as
    // absolute paths, as its test gives them.
    static QTemporaryDir folder;
    static const bool ready = [] {
        QDir::setCurrent(folder.path());
        QDir().mkpath(QStringLiteral("源/sub"));
        QDir().mkpath(ArticlesFolderName());
        Write(QStringLiteral("源/p.png"), "picture");
        Write(QStringLiteral("源/sub/s.css"), "@import 's.css'; a{background:url(../p.png)}");
        return true;
    }();
    Check(ready, "no working folder");
    if (size < 1)
        return 0;
    static const char *const suffixes[] = { "html", "md", "txt" };
    const QString page = QStringLiteral("源/page.") + QLatin1StringView(suffixes[data[0] % 3]);
    Write(page, QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));

    const std::atomic<bool> cancel = false;
    {
        Result<std::shared_ptr<ImportBatch>> batch =
                ConvertForImport({ page, QStringLiteral("源/sub/s.css") }, {}, {}, cancel);
        Check(batch.Ok(), "the conversion failed");
        const ImportBatch &converted = **batch;
        Check(converted.Articles.size() <= 1, "more articles than pages");
        for (const ImportedArticle &article : converted.Articles) {
            Check(TitleProblem(article.Title).isEmpty(), "a title the store refuses");
            Check(FittedTitle(article.Title) == article.Title, "a title that is not fitted");
            Check(QFile::exists(article.Converted), "no converted file");
        }
    }
    Check(QDir::current()
                  .entryList({ QStringLiteral(".zivode-import-*") }, QDir::Dirs | QDir::Hidden)
                  .isEmpty(),
          "a conversion left its folder");
    QFile::remove(page);
    return 0;
}
