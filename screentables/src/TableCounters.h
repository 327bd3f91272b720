// What the tests of screen tables count inside one, kept out of its public
// class: the library fills the counters, only tests read them.
#pragma once

#include "screentables/ScrObjTable.h"

struct TableCounters {
    // How many cell objects the last paint painted.
    static int PaintedObjects(const ScrObjTable& table) { return table.paintedObjects; }
    // Rows that StartLayout/LayOutRow laid out (for tests of laziness).
    static int RowsLaidOut(const ScrObjTable& table) { return table.rowsLaidOut; }
};
