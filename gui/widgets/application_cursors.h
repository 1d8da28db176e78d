// The program's thirteen mouse cursors, drawn as 32 x 32 images with alpha and compiled in under
// ":/cursor/". The cursors exist only while the application object does: until InitCursors has loaded
// them (and before the application object exists) every one is the default arrow.
#pragma once

#include <QCursor>
#include <QPoint>

class ApplicationCursors {
public:
    enum Id {
        ArrowId,
        PipetteId,
        ClosedHandId,
        OpenHandId,
        CrossId,
        PaintId,
        PaintStampId,
        SmoothId,
        SmoothStampId,
        DeGhostId,
        ClearId,
        ClearStampId,
        DragDirectionId,
        Count
    };

    static QCursor Arrow() { return cursor(ArrowId); }
    static QCursor Pipette() { return cursor(PipetteId); }
    static QCursor ClosedHand() { return cursor(ClosedHandId); }
    static QCursor OpenHand() { return cursor(OpenHandId); }
    static QCursor Cross() { return cursor(CrossId); }
    static QCursor Paint() { return cursor(PaintId); }
    static QCursor PaintStamp() { return cursor(PaintStampId); }
    static QCursor Smooth() { return cursor(SmoothId); }
    static QCursor SmoothStamp() { return cursor(SmoothStampId); }
    static QCursor DeGhost() { return cursor(DeGhostId); }
    static QCursor Clear() { return cursor(ClearId); }
    static QCursor ClearStamp() { return cursor(ClearStampId); }
    static QCursor DragDirection() { return cursor(DragDirectionId); }

    static QCursor cursor(Id id);

    // Resource path and hot spot of a cursor of the set; (-1, -1) means the image centre.
    static const char* resourcePath(Id id);
    static QPoint hotSpot(Id id);
};

// Loads the thirteen images into the set, in table order; calling it again reloads them. Needs the
// application object; without one it does nothing.
void InitCursors();
