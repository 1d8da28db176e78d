/*
 * Keeps one heap-allocated set of cursors, made on first use once a QGuiApplication exists and
 * deleted by a post routine as that object goes down. Lookups return copies from the set, or a
 * plain arrow when there is no set. InitCursors overwrites the initial arrows with images from the
 * table, which shares its index with the set and the Id enum.
 */
#include "application_cursors.h"

#include <QGuiApplication>
#include <QPixmap>

#include <array>

namespace {

struct CursorRow {
    const char* path;
    int hotX;
    int hotY;
};

// Rows must stay in Id order; a row left out at the end would still compile, with a null path.
constexpr std::array<CursorRow, ApplicationCursors::Count> kRows{{
    {":/cursor/Cursor_Arrow.png", 0, 0},
    {":/cursor/Cursor_Pipette.png", 0, 31},
    {":/cursor/Cursor_ClosedHand.png", 8, 8},
    {":/cursor/Cursor_OpenHand.png", 8, 8},
    {":/cursor/Cursor_Cross.png", -1, -1},
    {":/cursor/Cursor_Paint.png", 0, 0},
    {":/cursor/Cursor_PaintStamp.png", 0, 0},
    {":/cursor/Cursor_Smooth.png", 0, 0},
    {":/cursor/Cursor_SmoothStamp.png", 0, 0},
    {":/cursor/Cursor_DeGhost.png", 0, 0},
    {":/cursor/Cursor_Clear.png", 0, 0},
    {":/cursor/Cursor_ClearStamp.png", 0, 0},
    {":/cursor/Cursor_DragDirection.png", 8, 8},
}};

using CursorSet = std::array<QCursor, ApplicationCursors::Count>;
CursorSet* g_cursors = nullptr;

bool haveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// Cursors hold pixmaps, which must go before the application object does.
void dropCursors() {
    delete g_cursors;
    g_cursors = nullptr;
}

CursorSet* cursorSet() {
    if (!g_cursors && haveGuiApplication()) {
        g_cursors = new CursorSet;
        g_cursors->fill(QCursor(Qt::ArrowCursor));
        qAddPostRoutine(dropCursors);
    }
    return g_cursors;
}

} // namespace

QCursor ApplicationCursors::cursor(Id id) {
    // Count is itself a value of the enum but no index, so the upper test excludes it.
    if (id < 0 || id >= Count)
        return QCursor(Qt::ArrowCursor);
    CursorSet* set = cursorSet();
    return set ? (*set)[id] : QCursor(Qt::ArrowCursor);
}

const char* ApplicationCursors::resourcePath(Id id) { return id >= 0 && id < Count ? kRows[id].path : ""; }

QPoint ApplicationCursors::hotSpot(Id id) {
    return id >= 0 && id < Count ? QPoint(kRows[id].hotX, kRows[id].hotY) : QPoint(0, 0);
}

void InitCursors() {
    CursorSet* set = cursorSet();
    if (!set)
        return;
    for (int i = 0; i < ApplicationCursors::Count; ++i)
        (*set)[i] = QCursor(QPixmap(QString::fromLatin1(kRows[i].path)), kRows[i].hotX, kRows[i].hotY);
}
