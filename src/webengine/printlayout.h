// SPDX-License-Identifier: GPL-3.0-or-later
// What an article's printout changes of its layout: nothing of it may run off the page's edge.
#pragma once

#include <QString>

// Run apart from the document's own scripts before it is printed. A line kept whole on screen
// (preformatted text, code, anything that does not wrap) wraps on paper, a box that scrolls on
// screen shows all it holds and no scroll bar, and a word wider than the page breaks. The
// document's own rules for print are overridden too, and nothing else of its layout changes.
inline const QString PrintLayoutScript =
        QStringLiteral("(function () {"
                       "  const style = document.createElement('style');"
                       "  style.textContent = '@media print {"
                       "    pre, code, kbd, samp, tt, var, listing, xmp, plaintext, textarea {"
                       "      white-space: pre-wrap !important; overflow-wrap: anywhere !important;"
                       "      overflow: visible !important; max-height: none !important; }"
                       "    * { overflow-wrap: break-word !important; }"
                       "    ::-webkit-scrollbar { display: none !important; } }';"
                       "  (document.head || document.documentElement).appendChild(style);"
                       "  const wide = (e) => {"
                       "    e.style.setProperty('overflow-wrap', 'anywhere', 'important');"
                       "  };"
                       "  for (const e of document.querySelectorAll('body, body *')) {"
                       "    const s = getComputedStyle(e);"
                       "    if (s.whiteSpace === 'pre') {"
                       "      e.style.setProperty('white-space', 'pre-wrap', 'important');"
                       "      wide(e);"
                       "    } else if (s.whiteSpace === 'nowrap') {"
                       "      e.style.setProperty('white-space', 'normal', 'important');"
                       "      wide(e);"
                       "    }"
                       "    if (/auto|scroll/.test(s.overflowX + ' ' + s.overflowY)) {"
                       "      e.style.setProperty('overflow', 'visible', 'important');"
                       "      e.style.setProperty('max-height', 'none', 'important');"
                       "      e.style.setProperty('height', 'auto', 'important');"
                       "    }"
                       "  }"
                       "  return true;"
                       "})();");
