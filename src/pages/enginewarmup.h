// SPDX-License-Identifier: GPL-3.0-or-later
// When the web engine starts ahead of the first article: not before the person uses the window.
#pragma once

class TForm1;

// The web engine is kept off the way of the window's first frame and of a sign-in page that just
// sits there: at the person's first key or button press in the window, or at the latest once the
// member page is shown, a child process finds out whether the engine works here; once it has said
// yes, the engine starts in this process on a hidden page (its library loaded then), so that the
// first article opens quickly. A pane opened before that proves and starts the engine itself.
void WarmUpWebEngineAtFirstUse(TForm1 &window);
