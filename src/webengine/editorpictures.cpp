// SPDX-License-Identifier: GPL-3.0-or-later
#include "webengine/editorpictures.h"

#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "platform/picturetypes.h"

using namespace Qt::StringLiterals;

namespace {

// A picture file larger than this is not put into an article.
constexpr qint64 MaxPictureBytes = 64 * 1024 * 1024;

// A picture the editor takes in: one of the kinds an article keeps as files of their own.
bool IsPictureType(const QString &mimeType)
{
    return !PictureSuffix(mimeType.toLatin1()).isEmpty();
}

// The picture file as a data address; empty when it is no picture or cannot be read.
QString PictureFileAddress(const QString &path)
{
    static const QMimeDatabase mimes;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaxPictureBytes)
        return QString();
    const QString type = mimes.mimeTypeForFile(info).name();
    if (!IsPictureType(type))
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return u"data:%1;base64,%2"_s.arg(type, QString::fromLatin1(file.readAll().toBase64()));
}

// All or nothing for files: a single address that is remote, too large or no picture empties the
// list, so two good pictures dropped with one bad one insert nothing. Raw image data is looked at
// only when the drop carries no addresses.
QStringList PictureAddresses(const QMimeData *mime)
{
    QStringList addresses;
    if (!mime)
        return addresses;
    if (mime->hasUrls()) {
        for (const QUrl &url : mime->urls()) {
            if (!url.isLocalFile())
                return {};
            const QString address = PictureFileAddress(url.toLocalFile());
            if (address.isEmpty())
                return {};
            addresses.append(address);
        }
        return addresses;
    }
    if (mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
            addresses.append(u"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64()));
    }
    return addresses;
}

bool HoldsPictures(const QMimeData *mime)
{
    if (!mime)
        return false;
    if (mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        return std::all_of(urls.begin(), urls.end(), [](const QUrl &url) {
            static const QMimeDatabase mimes;
            return url.isLocalFile()
                    && IsPictureType(
                            mimes.mimeTypeForFile(url.toLocalFile(), QMimeDatabase::MatchExtension)
                                    .name());
        });
    }
    return mime->hasImage();
}

// Inserts the pictures where the point is (or at the caret without one), as typing would.
void InsertPictures(QWebEngineView *view, const QStringList &addresses, const QPoint *at)
{
    if (!view || addresses.isEmpty())
        return;
    const QByteArray sources =
            QJsonDocument(QJsonArray::fromStringList(addresses)).toJson(QJsonDocument::Compact);
    const QString point = at ? u"%1, %2"_s.arg(at->x()).arg(at->y()) : u"null, null"_s;
    view->page()->runJavaScript(
            u"(function (x, y, sources) {"
            u"  if (x !== null) {"
            u"    const range = document.caretRangeFromPoint(x, y);"
            u"    if (range) {"
            u"      const selection = document.getSelection();"
            u"      selection.removeAllRanges();"
            u"      selection.addRange(range);"
            u"    }"
            u"  }"
            u"  if (!document.activeElement || document.activeElement === document.documentElement)"
            u"    document.body.focus();"
            u"  for (const source of sources)"
            u"    document.execCommand('insertImage', false, source);"
            u"  if (window.zivodeEditor) window.zivodeEditor.fitPictures();"
            u"})(%1, %2);"_s.arg(point, QString::fromUtf8(sources)),
            QWebEngineScript::ApplicationWorld);
}

} // namespace

PictureDrops::PictureDrops(QWebEngineView *view) : WidgetTreeFilter(view), m_view(view) { }

bool PictureDrops::Filter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Qt derives the enter and move events from QDropEvent, so one cast serves both.
        auto *drag = static_cast<QDropEvent *>(event);
        if (!HoldsPictures(drag->mimeData()))
            return false;
        // Qt delivers the later drop only to a target that accepted the drag.
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!HoldsPictures(drop->mimeData()))
            return false;
        drop->acceptProposedAction();
        auto *widget = static_cast<QWidget *>(watched);
        // The position is relative to the watched widget, which may be a child of the view, so it
        // goes through global coordinates to reach the view's own.
        const QPoint at = m_view
                ? m_view->mapFromGlobal(widget->mapToGlobal(drop->position().toPoint()))
                : QPoint();
        InsertPictures(m_view, PictureAddresses(drop->mimeData()), &at);
        return true;
    }
    default:
        return false;
    }
}

void AddInsertPictureAction(QMenu *menu, QWebEngineView *view)
{
    menu->addSeparator();
    QAction *insert = menu->addAction(u"插入图片…"_s);
    // The file dialog runs its own event loop, during which the view can be destroyed; the guarded
    // pointer is then null and InsertPictures returns at once.
    QObject::connect(insert, &QAction::triggered, view, [view = QPointer<QWebEngineView>(view)] {
        const QStringList files = QFileDialog::getOpenFileNames(
                view, u"插入图片"_s, QDir::homePath(),
                u"图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.avif *.svg *.ico)"_s);
        QStringList addresses;
        for (const QString &file : files) {
            // Unlike a drop, a choice keeps what it can: of three files with one unreadable, the
            // other two are inserted.
            if (const QString address = PictureFileAddress(file); !address.isEmpty())
                addresses.append(address);
        }
        InsertPictures(view, addresses, nullptr);
    });
}
