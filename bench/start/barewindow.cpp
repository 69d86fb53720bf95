// SPDX-License-Identifier: GPL-3.0-or-later
// The anchors of the start benchmark: a bare Qt Widgets window of zivode's size, and the same one
// linked to Qt WebEngine (built twice, once with ZIVODE_LINK_ENGINE).
#include <QApplication>
#include <QWidget>

#ifdef ZIVODE_LINK_ENGINE
#  include <QWebEngineView>
#endif

int main(int argc, char **argv)
{
#ifdef ZIVODE_LINK_ENGINE
    // Keeps the link: the engine's libraries load and initialise before the window, as they did
    // for a zivode that linked them.
    const QMetaObject *volatile engine = &QWebEngineView::staticMetaObject;
    Q_UNUSED(engine);
#endif
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1200, 800);
    window.show();
    return app.exec();
}
