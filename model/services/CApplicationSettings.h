// The process-wide settings object: the two working modes nearly every calculation asks for, the interface
// locale and the application's translator, with the choice and loading of the translation.
#pragma once

#include <QString>
#include <QStringList>
#include <QTranslator>

#include <atomic>

class CApplicationSettings {
  public:
    // Created on first use with both modes on; deleted by destroyInstance in the shutdown.
    static CApplicationSettings* instance();
    static void destroyInstance();
    // True while an instance exists; makes none.
    static bool hasInstance();

    // The per-user settings folder (SettingsFolder::path), ending in "/".
    static QString settingsFolder();

    // The supported locales in fall-back order.
    static const QStringList& supportedLocales();

    // True when a scratch translator loads the locale's translation file, is not empty and translates the
    // probe key to a text that is not empty. The application's translator is not touched.
    bool testLocale(const QString& locale) const;

    // Stores a supported locale (exact comparison) as "locale" in "language.ini" and makes it current; any
    // other name changes and writes nothing. Returns false when nothing was stored or the write failed.
    bool setLocale(const QString& locale);

    // Switches both modes on, chooses the locale (stored choice, else the folded system locale), loads its
    // translation into `translator`, falls back to the first supported locale that translates, prints the
    // choice and stores it.
    void loadTranslation();

    // The folder holding the translation files, ending in "/": the program folder + "/translations/" unless
    // set otherwise.
    QString translationsFolder() const;
    void setTranslationsFolder(const QString& folder);

    // The system locale name the choice starts from: QLocale::system().name() unless set otherwise.
    QString systemLocaleName() const;
    void setSystemLocaleName(const QString& name);

    // Read by the batch thread while the interface thread writes them, hence atomic.
    std::atomic<bool> previewMode{true};
    std::atomic<bool> realTimeMode{true};
    QString locale;
    QTranslator translator;
    // Qt's own texts (file dialogs, standard buttons) in the chosen language: Qt's "qtbase_<language>"
    // translation from Qt's translations folder, loaded together with `translator`; empty for a language
    // Qt does not translate.
    QTranslator qtTranslator;

  private:
    CApplicationSettings() = default;
    ~CApplicationSettings() = default;
    CApplicationSettings(const CApplicationSettings&) = delete;
    CApplicationSettings& operator=(const CApplicationSettings&) = delete;

    QString translationFile(const QString& locale) const;

    QString m_translationsFolder;
    QString m_systemLocaleName;
    bool m_systemLocaleSet = false;
};
