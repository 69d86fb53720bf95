// SPDX-License-Identifier: GPL-3.0-or-later
// The articles the article page went through by their links, to go back and forward through.
#pragma once

#include <optional>

#include <QList>
#include <QObject>
#include <QString>

// One article as it was left: its file name inside the articles folder and how far down it was
// scrolled, in the document's pixels.
struct ArticlePlace
{
    QString File;
    double ScrollY = 0;
};

class ArticleTrail
{
public:
    ArticleTrail() = default;
    ArticleTrail(const ArticleTrail &) = delete;
    ArticleTrail &operator=(const ArticleTrail &) = delete;
    ~ArticleTrail() { QObject::disconnect(Arrival); }

    // The article left for another by a link: back leads to it; what lay ahead is gone.
    void Leave(const ArticlePlace &left);
    // The place gone back to, with the current one put ahead of it; none at the first article.
    std::optional<ArticlePlace> Back(const ArticlePlace &current);
    // The place gone forward to, with the current one put behind it; none at the last.
    std::optional<ArticlePlace> Forward(const ArticlePlace &current);
    bool CanGoBack() const { return !m_behind.isEmpty(); }
    bool CanGoForward() const { return !m_ahead.isEmpty(); }

    // While an article gone back or forward to is still loading, the place it is to be scrolled
    // to: that is its place, should it be left again before it is shown.
    std::optional<double> Arriving;
    // What scrolls it there once it is shown.
    QMetaObject::Connection Arrival;

private:
    QList<ArticlePlace> m_behind;
    QList<ArticlePlace> m_ahead;
};
