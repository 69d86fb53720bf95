// SPDX-License-Identifier: GPL-3.0-or-later
// The input a read-only view keeps from its document.
#pragma once

#include "webengine/widgettree.h"

// Keeps from a read-only view, and every widget of it, what would change its document: typing and
// composed text, a drop, the paste of the middle button. What an element of the document allows
// does not matter then, one the document script could not reach included.
class ReadOnlyInput final : public WidgetTreeFilter
{
public:
    using WidgetTreeFilter::WidgetTreeFilter;

protected:
    bool Filter(QObject *, QEvent *event) override;
};
