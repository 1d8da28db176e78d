/*
 * Turns text entries of an INI file into key sequences and, on request, into shortcuts on a
 * widget. A lookup joins the current group and the name to a settings key, then picks one of three
 * readings by the value's prefix: standard key, named key or portable text. The group is state
 * kept between calls, so setGroup has to come before the first lookup.
 */
#include "gui/widgets/shortcut_settings.h"

#include <QSettings>
#include <QShortcut>
#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace {

// The names of the standard keys 1 to 65, in value order.
const char* const kStandardKeyNames[] = {
    "HelpContents", "WhatsThis", "Open", "Close", "Save", "New", "Delete", "Cut", "Copy", "Paste", "Undo", "Redo",
    "Back", "Forward", "Refresh", "ZoomIn", "ZoomOut", "Print", "AddTab", "NextChild", "PreviousChild", "Find",
    "FindNext", "FindPrevious", "Replace", "SelectAll", "Bold", "Italic", "Underline", "MoveToNextChar",
    "MoveToPreviousChar", "MoveToNextWord", "MoveToPreviousWord", "MoveToNextLine", "MoveToPreviousLine",
    "MoveToNextPage", "MoveToPreviousPage", "MoveToStartOfLine", "MoveToEndOfLine", "MoveToStartOfBlock",
    "MoveToEndOfBlock", "MoveToStartOfDocument", "MoveToEndOfDocument", "SelectNextChar", "SelectPreviousChar",
    "SelectNextWord", "SelectPreviousWord", "SelectNextLine", "SelectPreviousLine", "SelectNextPage",
    "SelectPreviousPage", "SelectStartOfLine", "SelectEndOfLine", "SelectStartOfBlock", "SelectEndOfBlock",
    "SelectStartOfDocument", "SelectEndOfDocument", "DeleteStartOfWord", "DeleteEndOfWord", "DeleteEndOfLine",
    "InsertParagraphSeparator", "InsertLineSeparator", "SaveAs", "Preferences", "Quit"};
// standardKey loops to a fixed 65 and derives each value from the position, so a name added or
// dropped must stop the build. A changed order is not caught here.
static_assert(sizeof(kStandardKeyNames) / sizeof(kStandardKeyNames[0]) == 65, "standard keys 1 to 65");

int namedKey(const QString& name) {
    static const struct {
        const char* name;
        int key;
    } keys[] = {{"Key_Left", Qt::Key_Left}, {"Key_Right", Qt::Key_Right}, {"Key_Up", Qt::Key_Up},
                {"Key_Down", Qt::Key_Down}, {"Key_Plus", Qt::Key_Plus},   {"Key_Minus", Qt::Key_Minus}};
    for (const auto& k : keys)
        if (name == QLatin1String(k.name))
            return k.key;
    return 0;
}

} // namespace

CShortcutSettings::CShortcutSettings(const QString& path)
    : m_pSettings(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

CShortcutSettings::~CShortcutSettings() = default;

void CShortcutSettings::setGroup(const QString& group) { m_sGroup = group; }

int CShortcutSettings::standardKey(const QString& name) {
    // The position plus one is the enum value: "Open" stands at index 2 and gives 3.
    for (int i = 0; i < 65; ++i)
        if (name == QLatin1String(kStandardKeyNames[i]))
            return i + 1;
    return 0;
}

QKeySequence CShortcutSettings::keySequence(const QString& name, Qt::KeyboardModifiers modifiers) const {
    if (m_sGroup.isEmpty() || !m_pSettings)
        return QKeySequence();
    const QVariant stored = m_pSettings->value(m_sGroup + "/" + name);
    // An unquoted comma makes the INI reader hand back a list: the chords joined again.
    const QString value = stored.typeId() == QMetaType::QStringList ? stored.toStringList().join(", ")
                                                                     : stored.toString();
    if (value.isEmpty())
        return QKeySequence();
    const int mods = static_cast<int>(modifiers.toInt());
    if (value.startsWith(QLatin1String("QKeySequence::"))) {
        // 14 is the length of "QKeySequence::", so "QKeySequence::Save" leaves "Save".
        const int key = standardKey(value.mid(14));
        if (key == 0)
            return QKeySequence();
        // A platform may bind no key to a standard key; value(0) on the empty list then gives an
        // empty sequence.
        return QKeySequence::keyBindings(static_cast<QKeySequence::StandardKey>(key)).value(0);
    }
    if (value.startsWith(QLatin1String("Qt::")))
        return QKeySequence(namedKey(value.mid(4)) | mods);
    const QKeySequence parsed = QKeySequence::fromString(value, QKeySequence::PortableText);
    const int first = parsed.isEmpty() ? 0 : parsed[0].toCombined();
    if (first == 0 && mods == 0)
        return QKeySequence();
    // The modifiers are merged as bits, so one already in the text does not count twice: "Ctrl+S"
    // with the control modifier stays Ctrl+S.
    return QKeySequence(first | mods);
}

QShortcut* CShortcutSettings::createShortcut(const QString& name, QWidget* parent,
                                             Qt::KeyboardModifiers modifiers) const {
    const QKeySequence sequence = keySequence(name, modifiers);
    if (sequence.isEmpty() || !parent)
        return nullptr;
    // The parent owns the shortcut and deletes it with itself; callers must not keep the pointer
    // longer than that.
    auto* shortcut = new QShortcut(sequence, parent);
    shortcut->setContext(Qt::WindowShortcut);
    return shortcut;
}
