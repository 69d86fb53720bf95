// SPDX-License-Identifier: GPL-3.0-or-later
// XHTML's self-closed elements as an HTML parser reads them: a page saved as XHTML writes an empty
// element as <a id="x"/>, which the HTML parser takes for an open <a> that holds the rest of the
// page.
#pragma once

#include <QByteArray>

// The document with every self-closed tag of an element that is not void written as a start tag
// and its end tag (<a id="x"></a>), when the document is XHTML; any other document, and every other
// byte, as it was.
QByteArray WithSelfClosedTagsClosed(const QByteArray &html);
