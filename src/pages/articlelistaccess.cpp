// SPDX-License-Identifier: GPL-3.0-or-later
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

// The window as a screen reader walks it: the list stands where the panels lie among its controls,
// so that each panel is found under the list that it names as its parent.
class WindowAccessible : public QAccessibleWidget
{
public:
    using QAccessibleWidget::QAccessibleWidget;

    int childCount() const override { return int(Children().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> children = Children();
        return index >= 0 && index < children.size() ? children[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(Children().indexOf(const_cast<QAccessibleInterface *>(child)));
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAccessibleInterface *found = QAccessibleWidget::childAt(x, y);
        return found && IsListed(found) ? ArticleList() : found;
    }

private:
    static bool IsListed(const QAccessibleInterface *child)
    {
        const auto *panel = qobject_cast<const TPanel *>(child->object());
        return panel && OnOpenPage(panel);
    }

    QList<QAccessibleInterface *> Children() const
    {
        QList<QAccessibleInterface *> children;
        bool listPlaced = false;
        const int count = QAccessibleWidget::childCount();
        for (int k = 0; k < count; ++k) {
            QAccessibleInterface *child = QAccessibleWidget::child(k);
            if (!child || !IsListed(child)) {
                children.append(child);
            } else if (!listPlaced) {
                children.append(ArticleList());
                listPlaced = true;
            }
        }
        return children;
    }
};

QAccessibleInterface *Factory(const QString &className, QObject *object)
{
    // Only the class's name is looked at before it is known to be ours: the engine asks for
    // objects of its own, whose type this library cannot see.
    if (!object)
        return nullptr;
    if (className == u"TPanel"_s)
        return new ArticlePanelAccessible(static_cast<QWidget *>(object));
    if (className == u"TForm1"_s)
        return new WindowAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void InstallArticleListAccess()
{
    QAccessible::installFactory(Factory);
}

// Before the window is made: a screen reader that is already listening asks for the window's
// interface as soon as it has a title, and keeps the first one it got.
Q_CONSTRUCTOR_FUNCTION(InstallArticleListAccess)
