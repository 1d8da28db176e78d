// The about dialog: name, edition and version with the legal notice, the credits and the licences, each in
// a framed box, and an OK button.
#pragma once

#include "gui/widgets/hdr_dialogs.h"

class QGroupBox;
class QPushButton;
class QTextBrowser;

class HDRAboutWindow : public HDRInfoDialog {
    Q_OBJECT
public:
    // The homepage address takes the place of "CODE_HOMEPAGEURL" (any case) in the legal notice.
    explicit HDRAboutWindow(QWidget* parent = nullptr, const QString& homepageUrl = QString());

    QPushButton* okButton() const { return m_pOkButton; }
    QTextBrowser* versionBrowser() const { return m_pVersion; }
    QList<QGroupBox*> groups() const { return m_groups; }

public slots:
    void confirmClicked();

private:
    QTextBrowser* addBox(QVBoxLayout* column, const QString& title, int height, const QString& html);

    QPushButton* m_pOkButton = nullptr;
    QTextBrowser* m_pVersion = nullptr;
    QList<QGroupBox*> m_groups;
};
