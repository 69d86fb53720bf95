// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window's owner hands the window on behalf of every page: the layout of the open
// page as the client area changes, and the emptying of the page slots as the window goes.
#pragma once

class TForm1;

// Fits the open page to the window's client area (only the member page's panels follow it).
void LayoutOpenPage();
// Empties every page's slot, as the main window goes (its controls go with it).
void EmptyPageSlots();
// Makes the window the application's one window and hands it the pages: the sign-in page to open
// first, the layout on resize and the emptying of the slots as it goes.
void AttachPages(TForm1 &window);
