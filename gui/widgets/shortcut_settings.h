// The reader of the shortcut file: one group per user of the file, each key a shortcut name and each value a
// key sequence written as "QKeySequence::<standard key>", "Qt::<key name>" or a portable key text.
#pragma once

#include <QKeySequence>
#include <QString>

#include <memory>

class QSettings;
class QShortcut;
class QWidget;

class CShortcutSettings {
public:
    explicit CShortcutSettings(const QString& path);
    ~CShortcutSettings();
    CShortcutSettings(const CShortcutSettings&) = delete;
    CShortcutSettings& operator=(const CShortcutSettings&) = delete;

    void setGroup(const QString& group);
    QString group() const { return m_sGroup; }

    // The sequence stored under group + "/" + name; empty when no group is set, the key is missing or its
    // value is empty or names no key. The modifiers are added to "Qt::" and text values, not to standard keys;
    // of a text holding several chords only the first is kept.
    QKeySequence keySequence(const QString& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    // A window-wide shortcut on the parent for the stored sequence, nothing connected; null when the sequence
    // is empty.
    QShortcut* createShortcut(const QString& name, QWidget* parent,
                              Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;

    // The standard key of a name ("Open" ...), the values 1 to 65 only; 0 for any other name.
    static int standardKey(const QString& name);

private:
    std::unique_ptr<QSettings> m_pSettings;
    QString m_sGroup;
};
