// Empties every page's slot, as the main window goes (its controls go with it).
#pragma once

void EmptyPageSlots();
