// SPDX-License-Identifier: GPL-3.0-or-later
// The application's boxes as they meet the user on the main window: centred on it whichever window
// is active, titles whole, Qt's own texts in Chinese, and zivode's icon on the window and its
// boxes.
#include <functional>

#include <QAbstractButton>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QWebEngineView>

#include "common/fixture.h"
#include "pages/loginpage.h"
#include "platform/errors.h"
#include "shell/form1.h"
#include "shell/pagecontrols.h"
#include "webview/webviewpane.h"

using namespace Qt::StringLiterals;

namespace {

// What a box showed while it was up; the watcher that saw it closed it.
struct SeenBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttonTexts;
    QRect frame;
    QWidget *parent = nullptr;
    qint64 iconKey = 0;
};

class BoxReader : public QObject
{
public:
    BoxReader()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(window);
                if (!box || !box->isVisible())
                    continue;
                SeenBox seen{ box->windowTitle(),
                              box->text(),
                              box->icon(),
                              {},
                              box->frameGeometry(),
                              box->parentWidget(),
                              box->windowIcon().cacheKey() };
                for (const QAbstractButton *button : box->buttons())
                    seen.buttonTexts.append(button->text());
                boxes.append(seen);
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start();
    }
    QList<SeenBox> boxes;

private:
    QTimer m_timer;
};

// The widest a title bar could draw the title: in the application's font, bold.
int TitleTextWidth(const QString &title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title);
}

void ThrowFromHandler(QObject *context, std::function<void()> thrower)
{
    QTimer::singleShot(0, context, std::move(thrower));
}

} // namespace

class TestBoxes : public QObject
{
    Q_OBJECT
private slots:
    void boxOnTheMainWindow_data();
    void boxOnTheMainWindow();
    void engineMenusInChinese();
    void windowCarriesZivodeIcon();
    void iconFromTheThemeWhenInstalled();
};

void TestBoxes::boxOnTheMainWindow_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("otherWindowActive");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::newRow("error in a handler")
            << u"error"_s << false << u"zivode"_s << u"文件无法写入。"_s << QMessageBox::Critical;
    QTest::newRow("error in a handler, another window active")
            << u"error"_s << true << u"zivode"_s << u"文件无法写入。"_s << QMessageBox::Critical;
    QTest::newRow("error without a message, another window active")
            << u"unknown"_s << true << u"zivode"_s << QString() << QMessageBox::Critical;
    QTest::newRow("wrong password") << u"sign-in"_s << false << u"zivode"_s << u"账号或密码错误。"_s
                                    << QMessageBox::Warning;
    QTest::newRow("engine failed to start")
            << u"engine"_s << false << u"Edge initialisation error"_s
            << u"Failed to initialise Edge loader"_s << QMessageBox::Critical;
}

void TestBoxes::boxOnTheMainWindow()
{
    QFETCH(QString, cause);
    QFETCH(bool, otherWindowActive);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QMessageBox::Icon, icon);
    WorkDir dir;
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    // At the top left of the work area, so that a box centred on the screen is not centred on it.
    const QRect area = window->screen()->availableGeometry();
    window->move(area.topLeft());
    window->resize(700, 500);
    QTRY_COMPARE(window->frameGeometry().topLeft(), area.topLeft());
    const QPoint windowCentre = window->frameGeometry().center();
    QVERIFY((windowCentre - area.center()).manhattanLength() > 50);

    QWidget other;
    other.setWindowTitle(u"another program"_s);
    if (otherWindowActive) {
        other.setGeometry(QRect(area.bottomRight() - QPoint(200, 100), QSize(150, 80)));
        other.show();
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);
    }

    BoxReader reader;
    if (cause == u"error"_s) {
        ThrowFromHandler(window.Get(), [text] { throw AppError(text); });
    } else if (cause == u"unknown"_s) {
        ThrowFromHandler(window.Get(), [] { throw 1; });
    } else if (cause == u"sign-in"_s) {
        TypeText(LoginPage->AccountEdit, u"nobody"_s);
        TypeText(LoginPage->PasswordEdit, u"wrong"_s);
        QTest::mouseClick(LoginPage->OkButton, Qt::LeftButton);
    } else {
        ReportWebViewStartError(window.Get(), EngineLoaderFailed);
    }
    QTRY_COMPARE(reader.boxes.size(), 1);

    const SeenBox &box = reader.boxes.first();
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, icon);
    QCOMPARE(box.parent, window.Get());
    // Centred on the window.
    QVERIFY2((box.frame.center() - windowCentre).manhattanLength() <= 4,
             qPrintable(u"box at %1,%2 %3x%4, window centre %5,%6"_s.arg(box.frame.x())
                                .arg(box.frame.y())
                                .arg(box.frame.width())
                                .arg(box.frame.height())
                                .arg(windowCentre.x())
                                .arg(windowCentre.y())));
    // The title whole, centred with room on both sides for three title-bar buttons.
    QVERIFY2(box.frame.width() >= TitleTextWidth(title) + 2 * 3 * 24,
             qPrintable(
                     u"box %1 wide, title %2"_s.arg(box.frame.width()).arg(TitleTextWidth(title))));
    // Qt's own text in Chinese, and zivode's icon as on the window.
    QCOMPARE(box.buttonTexts, QStringList{ u"确定"_s });
    QCOMPARE(box.iconKey, window->windowIcon().cacheKey());
}

void TestBoxes::engineMenusInChinese()
{
    WorkDir dir;
    MainWindow window;
    QPointer<WebViewPane> pane = CreateWebViewPane(window.Get(), 40, ReadOnlyScript);
    QTRY_VERIFY_WITH_TIMEOUT(EngineViewOf(pane), 30000);
    QWebEngineView *view = EngineViewOf(pane);
    QCOMPARE(view->pageAction(QWebEnginePage::Copy)->text(), u"复制"_s);
    QCOMPARE(view->pageAction(QWebEnginePage::SelectAll)->text(), u"全选"_s);
    QCOMPARE(view->pageAction(QWebEnginePage::Back)->text(), u"后退"_s);
    delete pane;
}

void TestBoxes::windowCarriesZivodeIcon()
{
    WorkDir dir;
    MainWindow window;
    const QIcon icon = window->windowIcon();
    QVERIFY(!icon.isNull());
    // Where zivode is installed, the icon theme's copy comes first.
    if (QIcon::hasThemeIcon(u"org.zivode.Zivode"_s))
        return;
    // Otherwise the icon built into the program, as the build rendered it from the SVG, for every
    // size a window manager asks for.
    for (const int size : { 16, 32, 48, 64, 128, 256 }) {
        const QImage built = QImage(u":/zivode/icons/%1x%1/org.zivode.Zivode.png"_s.arg(size))
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(!built.isNull());
        QCOMPARE(icon.pixmap(QSize(size, size), 1.0).toImage(), built);
    }
}

void TestBoxes::iconFromTheThemeWhenInstalled()
{
    WorkDir dir;
    // An icon theme with zivode's icon where the package installs it; here a red square.
    const QString theme = dir.FilePath(u"icons/hicolor"_s);
    QVERIFY(QDir().mkpath(theme + u"/48x48/apps"_s));
    WriteBytes(theme + u"/index.theme"_s,
               "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
               "[48x48/apps]\nSize=48\nContext=Applications\nType=Threshold\n");
    QImage red(48, 48, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(theme + u"/48x48/apps/org.zivode.Zivode.png"_s));
    // As a desktop sets the theme up (the headless platform has none).
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    const auto restore = qScopeGuard([&] {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeName);
    });
    QIcon::setThemeSearchPaths({ dir.FilePath(u"icons"_s) });
    QIcon::setThemeName(u"hicolor"_s);

    const QIcon icon = ZivodeIcon();
    QCOMPARE(icon.pixmap(QSize(48, 48), 1.0).toImage().pixel(24, 24), qRgb(255, 0, 0));
}

ZIVODE_TEST_MAIN(TestBoxes)
#include "tst_boxes.moc"
