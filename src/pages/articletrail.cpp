// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/articletrail.h"

// Keeps two stacks of places with the nearest one last: a step puts the current place on one and
// takes its target off the other.
void ArticleTrail::Leave(const ArticlePlace &left)
{
    m_behind.append(left);
    m_ahead.clear();
}

std::optional<ArticlePlace> ArticleTrail::Back(const ArticlePlace &current)
{
    if (m_behind.isEmpty())
        return std::nullopt;
    m_ahead.append(current);
    return m_behind.takeLast();
}

std::optional<ArticlePlace> ArticleTrail::Forward(const ArticlePlace &current)
{
    if (m_ahead.isEmpty())
        return std::nullopt;
    m_behind.append(current);
    return m_ahead.takeLast();
}
