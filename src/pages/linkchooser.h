// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's link chooser: finds articles as one types, by title and text as the member page's
// find does, or takes a web address; what it gives is the address a link of the article stores.
#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QListWidget;

// A chosen link: the address as the article stores it, and the text a link without a selection
// shows.
struct ChosenLink
{
    QString Address;
    QString Text;
};

// The address, relative to an article of the articles folder, of another article's file there
// (and of one of its headings): what resolves there whether the folder is moved or synced.
QString ArticleLinkAddress(const QString &fileName, const QString &heading = QString());

class LinkChooser final : public QDialog
{
public:
    explicit LinkChooser(QWidget *parent);
    ChosenLink Chosen() const { return m_chosen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Find(const QString &text);
    void ShowHeadings();
    void Choose();
    bool IsWebAddress() const;

    QLineEdit *m_query;
    QListWidget *m_articles;
    QComboBox *m_headings;
    ChosenLink m_chosen;
};
