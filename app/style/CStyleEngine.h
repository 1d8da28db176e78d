// The style engine: owns the current style (a code, a base colour, a rounded-corner flag), keeps it in
// "stylecode.ini", resolves placeholder style sheets into the current palette (seven fixed palettes and one
// free palette computed from the base colour), tells the image engine the palette's two view colours,
// keeps the "Styles..." submenu and its eight actions in step and applies the application sheet.
#pragma once

#include <QString>

class QAction;
class QMenu;
class QWidget;

class CStyleEngine {
  public:
    static constexpr int kFreeStyleCode = 99;

    // The style starts as the missing-file defaults until loadStyle reads the file. An empty folder means
    // the per-user settings folder. The engine installs itself as the widget kit's sheet resolver and
    // removes itself again when it goes.
    explicit CStyleEngine(const QString& settingsFolder = QString());
    ~CStyleEngine();

    CStyleEngine(const CStyleEngine&) = delete;
    CStyleEngine& operator=(const CStyleEngine&) = delete;

    // Reads the three keys of "stylecode.ini" into the style state.
    void loadStyle();

    // The three keys, each read on its own with its console line. Missing file: 3, 0x5F5F5F, true. Existing
    // file without the key: 0, 0, false. A code that selects no palette reads as 3; the colour keeps only
    // its low 24 bits.
    int ReadStyleCode() const;
    int ReadStyleColor() const;
    bool ReadStyleBorder() const;

    // Writes all three keys, then makes them the current style.
    void saveStyleCode(int code, int color, bool border);

    int styleCode() const { return m_iStyleCode; }
    int styleColor() const { return m_iStyleColor; }
    bool styleBorder() const { return m_bStyleBorder; }

    // The sheet with every placeholder replaced by the current palette; sets the engine's background and
    // accent colours to the palette's. A code that selects no palette returns the sheet unchanged. Besides
    // the palette's own placeholders, "STYLE_SELECTTEXT" becomes the text colour of selected items: the
    // palette colour that reads best on "STYLE_MAINCOLOR-1" when it reaches 7 : 1, else black or white;
    // "STYLE_VIEWTEXT" likewise the text colour of text views, on both ends of their background,
    // "STYLE_BACKGROUND+9" and "STYLE_BACKGROUND+6", and "STYLE_BARTEXT" that of the menu titles on the
    // bar, "STYLE_BACKGROUND+2" to "STYLE_MAINCOLOR-1".
    QString resolveStyleSheet(QString styleSheet) const;

    // The free palette of base colour (r, g, b) applied to a sheet; also sets the engine colours.
    static QString freeStylePalette(QString styleSheet, int r, int g, int b, bool rounded);

    // Six lowercase hex digits of (r, g, b) scaled by factor, each channel truncated and clamped to 0..255.
    static QString scaledColourHex(int r, int g, int b, float factor);

    // Makes the eight checkable style actions and the "Styles..." submenu (holding codes 0 to 3), all owned
    // by the given widget, and marks the current style. Connecting the actions is the owner's job.
    void createStyleActions(QWidget* owner);

    // The action of a style code (0 to 6, 99), or null.
    QAction* styleAction(int code) const;

    // Title, icon and check marks of the style submenu and actions for the current code.
    void updateStyleMenu();

    // Resolves ":/styles/style.css" and sets it on the widget; without the resource nothing changes.
    void applyApplicationStyle(QWidget* target) const;

    QMenu* m_pStyleMenu = nullptr;
    QAction* m_pStyleSheet1Act = nullptr;
    QAction* m_pStyleSheet2Act = nullptr;
    QAction* m_pStyleSheet3Act = nullptr;
    QAction* m_pStyleSheet4Act = nullptr;
    QAction* m_pStyleSheet5Act = nullptr;
    QAction* m_pStyleSheet6Act = nullptr;
    QAction* m_pStyleSheet7Act = nullptr;
    QAction* m_pStyleSheetFreeAct = nullptr;

  private:
    QString styleFile() const;

    QString m_sSettingsFolder;
    int m_iStyleCode = 3;
    int m_iStyleColor = 0x5F5F5F;
    bool m_bStyleBorder = true;
};
