#include "pages/articlelistaccess.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include "pages/memberpage.h"
#include "platform/application.h"
#include "platform/panel.h"
#include "shell/form1.h"

using namespace Qt::StringLiterals;

namespace {

// The panels lie on the window among the page's other controls; the list that holds them is
// drawn by nobody, so it is an object of the screen reader's view alone.
class ArticleListAccessible : public QAccessibleInterface
{
public:
    bool isValid() const override { return MemberPageShown && Form1; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return Form1 ? Form1->windowHandle() : nullptr; }

    QAccessibleInterface *parent() const override
    {
        return Form1 ? QAccessible::queryAccessibleInterface(Form1.data()) : nullptr;
    }
    int childCount() const override { return isValid() ? int(ArticlePanels.size()) : 0; }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return QAccessible::queryAccessibleInterface(ArticlePanels[index]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || !isValid())
            return -1;
        return int(ArticlePanels.indexOf(qobject_cast<TPanel *>(child->object())));
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int k = 0; k < childCount(); ++k) {
            QAccessibleInterface *item = child(k);
            if (item && item->rect().contains(x, y))
                return item;
        }
        return nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? u"文章列表"_s : QString();
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        QRect all;
        if (!isValid())
            return all;
        for (const TPanel *panel : std::as_const(ArticlePanels)) {
            if (panel->isVisible())
                all |= QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size());
        }
        return all;
    }
    QAccessible::Role role() const override { return QAccessible::List; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !isValid();
        return state;
    }
};

QAccessible::Id ListId = 0;

QAccessibleInterface *ArticleList()
{
    if (!ListId)
        ListId = QAccessible::registerAccessibleInterface(new ArticleListAccessible);
    return QAccessible::accessibleInterface(ListId);
}

bool OnOpenPage(const TPanel *panel)
{
    return MemberPageShown && ArticlePanels.contains(panel);
}

class ArticlePanelAccessible : public QAccessibleWidget
{
public:
    explicit ArticlePanelAccessible(QWidget *panel)
        : QAccessibleWidget(panel, QAccessible::ListItem)
    {
    }

    QAccessibleInterface *parent() const override
    {
        if (OnOpenPage(Panel()))
            return ArticleList();
        return QAccessibleWidget::parent();
    }
    QStringList actionNames() const override
    {
        return QStringList{ pressAction() } + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &actionName) override
    {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        // Opening releases the panel and this interface with it, so it is done after this call
        // has returned, and only if the panel still shows the page's article.
        const QPointer<TPanel> panel = Panel();
        QMetaObject::invokeMethod(
                panel.data(),
                [panel] {
                    if (panel && OnOpenPage(panel))
                        RunGuarded([&panel] { ArticlePanelDblClick(panel); });
                },
                Qt::QueuedConnection);
    }

private:
    TPanel *Panel() const { return static_cast<TPanel *>(widget()); }
};

QAccessibleInterface *PanelFactory(const QString &className, QObject *object)
{
    if (className == u"TPanel"_s && object && object->isWidgetType())
        return new ArticlePanelAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void InstallArticleListAccess()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(PanelFactory);
}
