// SPDX-License-Identifier: GPL-3.0-or-later
// The zivode program's window on a real X server as a window manager or task bar reads it: it
// carries zivode's icon in every size they ask for.
#include <optional>

#include <QProcess>
#include <QSet>
#include <QSize>
#include <QTest>

#include "common/workdir.h"
#include "common/xserver.h"
#include "common/xwindow.h"

// Last: Xlib defines names (None, Bool, Status) that Qt uses.
#include <X11/Xatom.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int WindowTimeout = 30000;

struct IconImage
{
    QSize size;
    int opaquePixels = 0;
};

// The images of the window's _NET_WM_ICON: width, height, then width × height ARGB pixels, each.
QList<IconImage> IconImagesOf(Display *display, Window window)
{
    const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    QList<IconImage> images;
    if (XGetWindowProperty(display, window, property, 0, 1 << 24, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data)
                != Success
        || !data)
        return images;
    // Xlib hands 32-bit items as longs.
    const auto *items = reinterpret_cast<const unsigned long *>(data);
    for (unsigned long at = 0; at + 2 <= count;) {
        const unsigned long width = items[at];
        const unsigned long height = items[at + 1];
        at += 2;
        if (width == 0 || height == 0 || width * height > count - at)
            break;
        IconImage image{ QSize(int(width), int(height)) };
        for (unsigned long pixel = 0; pixel < width * height; ++pixel)
            image.opaquePixels += (items[at + pixel] >> 24 & 0xff) == 0xff;
        images.append(image);
        at += width * height;
    }
    XFree(data);
    return images;
}

} // namespace

class TestZivodeWindow : public QObject
{
    Q_OBJECT

private slots:
    void windowCarriesZivodeIcon();
};

void TestZivodeWindow::windowCarriesZivodeIcon()
{
    const XServer server;
    if (!server.Running())
        QSKIP("No X server could be started.");
    WorkDir dir;
    ProgramOnServer zivode(QString::fromUtf8(ZIVODE_PROGRAM), server.Environment(), dir.Path());
    QVERIFY(zivode.Process().waitForStarted());

    Display *display = OpenXDisplay(server.Display());
    QVERIFY(display);
    const auto close = qScopeGuard([display] { XCloseDisplay(display); });
    const std::optional<TopWindow> window =
            WaitForViewableTopWindow(display, "zivode", WindowTimeout);
    QVERIFY(window);

    // The icon comes once the window has drawn its first frame.
    QList<IconImage> images;
    QTRY_VERIFY_WITH_TIMEOUT(!(images = IconImagesOf(display, window->id)).isEmpty(),
                             WindowTimeout);
    QSet<QSize> sizes;
    for (const IconImage &image : images) {
        sizes.insert(image.size);
        // A picture, not an empty square.
        QVERIFY(image.opaquePixels > image.size.width() * image.size.height() / 4);
    }
    for (const int size : { 16, 32, 48 })
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(u"no %1×%1 icon"_s.arg(size)));
}

QTEST_GUILESS_MAIN(TestZivodeWindow)
#include "tst_zivodewindow.moc"
