// SPDX-License-Identifier: GPL-3.0-or-later
#include "webengine/collectionaccess.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include "platform/picturesources.h"
#include "webengine/selfclosedtags.h"

using namespace Qt::StringLiterals;

namespace {

const QByteArray CollectionScheme = "zivode";
const QString CollectionHost = u"collection"_s;
// A document larger than this is handed to the engine as it is.
constexpr qint64 MaxRewrittenBytes = 64 * 1024 * 1024;

QStringList &ReadableFolders()
{
    static QStringList folders;
    return folders;
}

// Set while one document is looked through: its thousands of addresses need the folder's path
// worked out once.
QString KnownWorkingFolder;

QString WorkingFolder()
{
    if (!KnownWorkingFolder.isEmpty())
        return KnownWorkingFolder;
    return QDir(QDir::currentPath()).canonicalPath();
}

// A text file is named UTF-8 when it is: a document without a charset of its own would otherwise be
// read in the engine's default encoding, and Chinese in it would show as garbage. What was read of
// the file to tell is left in contents, the file itself back at its start.
QByteArray ContentType(const QString &path, QFile &file, QByteArray &contents)
{
    static const QMimeDatabase mimes;
    // A name that is all extension, as ".html" of an article with an empty title, is typed by that
    // extension: the database takes it for a hidden file of no type, and the engine would show
    // nothing of it.
    const QString name = QFileInfo(path).fileName();
    const QMimeType mime = mimes.mimeTypeForFile(name.startsWith(u'.') ? u'_' + name : name,
                                                 QMimeDatabase::MatchExtension);
    QByteArray type = mime.name().toLatin1();
    if (!mime.inherits(u"text/plain"_s) || file.size() > 16 * 1024 * 1024)
        return type;
    contents = file.readAll();
    file.seek(0);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(contents);
    if (!utf8.hasError())
        type += "; charset=utf-8";
    return type;
}

// Whether a picture at this address, as a document of the collection names it, would load.
bool PictureLoads(const QUrl &document, QByteArrayView value)
{
    const QUrl address = document.resolved(QUrl(QString::fromUtf8(value.trimmed())));
    const QString scheme = address.scheme().toLower();
    if (scheme == u"data"_s || scheme == u"blob"_s)
        return true;
    const QUrl shown = ShownAddress(address);
    return IsCollectionAddress(shown) && !ReadableFile(shown.path()).isEmpty();
}

// The document with every img element whose picture cannot load made a picture without a source:
// the engine then neither asks for it nor keeps what a failed load leaves, which for thousands of
// missing pictures is most of the time and memory an article takes. A document with a base of its
// own, or a source that names a character by reference, is left to the engine.
QByteArray WithoutFailingPictures(const QByteArray &html, const QUrl &document)
{
    if (html.contains("<base") || html.contains("<BASE"))
        return html;
    KnownWorkingFolder = WorkingFolder();
    const auto forget = qScopeGuard([] { KnownWorkingFolder.clear(); });
    QByteArray result;
    qsizetype copied = 0;
    ForEachPictureSource(html, [&](const PictureSource &source) {
        const QByteArrayView value =
                QByteArrayView(html).sliced(source.valueStart, source.valueEnd - source.valueStart);
        if (value.contains('&') || PictureLoads(document, value))
            return;
        // The attribute's name kept under another, its value as it was.
        result += QByteArrayView(html).sliced(copied, source.nameStart - copied);
        result += "data-zivode-missing-src";
        copied = source.nameEnd;
    });
    if (copied == 0)
        return html;
    result += QByteArrayView(html).sliced(copied);
    return result;
}

// Serves the collection's scheme: a file of a readable folder, nothing else.
class CollectionFiles final : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        const QString path = url.host() == CollectionHost ? ReadableFile(url.path()) : QString();
        if (path.isEmpty()) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        auto *file = new QFile(path, job);
        if (!file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        QByteArray contents;
        const QByteArray type = ContentType(path, *file, contents);
        if (type.startsWith("text/html") && file->size() <= MaxRewrittenBytes) {
            if (contents.isNull())
                contents = file->readAll();
            // Only the whole document: a part of it would be shown, and edited, as if it were all.
            if (contents.size() != file->size()) {
                job->fail(QWebEngineUrlRequestJob::RequestFailed);
                return;
            }
            auto *document = new QBuffer(job);
            document->setData(WithoutFailingPictures(WithSelfClosedTagsClosed(contents), url));
            document->open(QIODevice::ReadOnly);
            job->reply(type, document);
            return;
        }
        job->reply(type, file);
    }
};

// Every request of every pane: nothing from the network, whatever asks for it; a file only through
// the collection's scheme, which reads the readable folders alone.
class RequestGuard final : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        if (!IsLocalAddress(url)) {
            info.block(true);
            return;
        }
        // What the collection does not hold is refused here, before the engine sets up a load that
        // could only fail: an article with thousands of missing pictures then costs no more than
        // the same without their sources.
        if (IsCollectionAddress(url) && ReadableFile(url.path()).isEmpty()) {
            info.block(true);
            return;
        }
        // A pane's own navigation to a file is its article or a page of its own; what a document
        // asks for of the files goes through the collection's scheme or nowhere.
        if (url.isLocalFile()
            && info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
            const QUrl shown = ShownAddress(url);
            if (IsCollectionAddress(shown))
                info.redirect(shown);
            else
                info.block(true);
        }
    }
};

} // namespace

void RegisterCollectionScheme()
{
    QWebEngineUrlScheme scheme(CollectionScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Local, as files are: no page from elsewhere may load from it, and its pages may ask for a
    // file address, which the guard then takes back to this scheme.
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void GuardProfile(QWebEngineProfile *profile)
{
    profile->installUrlSchemeHandler(CollectionScheme, new CollectionFiles(profile));
    profile->setUrlRequestInterceptor(new RequestGuard(profile));
}

void SetReadableFolders(const QStringList &folders)
{
    ReadableFolders() = folders;
}

QUrl ShownAddress(const QUrl &url)
{
    if (!url.isLocalFile())
        return url;
    const QString root = WorkingFolder();
    const QString path = QDir::cleanPath(url.toLocalFile());
    if (root.isEmpty() || !path.startsWith(root + u'/'))
        return url;
    const QString inFolder = path.mid(root.size());
    for (const QString &folder : std::as_const(ReadableFolders())) {
        if (inFolder.startsWith(u'/' + folder + u'/')) {
            QUrl shown;
            shown.setScheme(QString::fromLatin1(CollectionScheme));
            shown.setHost(CollectionHost);
            shown.setPath(inFolder);
            shown.setQuery(url.query());
            shown.setFragment(url.fragment());
            return shown;
        }
    }
    return url;
}

QUrl FileAddress(const QUrl &url)
{
    if (!IsCollectionAddress(url))
        return url;
    QUrl file = QUrl::fromLocalFile(QDir::currentPath() + QDir::cleanPath(url.path()));
    file.setQuery(url.query());
    file.setFragment(url.fragment());
    return file;
}

bool IsLocalAddress(const QUrl &url)
{
    static const QStringList localSchemes{ u"file"_s, u"about"_s, u"data"_s, u"blob"_s };
    return localSchemes.contains(url.scheme(), Qt::CaseInsensitive) || IsCollectionAddress(url);
}

bool IsCollectionAddress(const QUrl &url)
{
    return url.scheme() == QLatin1StringView(CollectionScheme) && url.host() == CollectionHost;
}

QString ReadableFile(const QString &pathInFolder)
{
    const QString root = WorkingFolder();
    const QString clean = QDir::cleanPath(pathInFolder);
    if (root.isEmpty() || !clean.startsWith(u'/') || clean.startsWith(u"/.."_s))
        return QString();
    const QFileInfo named(root + clean);
    const QString canonical = named.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return QString();
    for (const QString &folder : std::as_const(ReadableFolders())) {
        if (canonical.startsWith(root + u'/' + folder + u'/'))
            return canonical;
    }
    return QString();
}
