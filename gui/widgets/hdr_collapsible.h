// A titled group whose content folds away when its header (arrow and bold title) is pressed.
#pragma once

#include <QGroupBox>
#include <QLayout>
#include <QMargins>
#include <QPointer>
#include <QVector>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// The clickable header row; any mouse button counts.
class HDRCollapsibleHeader : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class HDRCollapsible : public QGroupBox {
    Q_OBJECT
public:
    explicit HDRCollapsible(QWidget* parent = nullptr);
    ~HDRCollapsible() override;

    void setTitle(const QString& title);
    bool isExpanded() const { return m_bExpanded; }

    // toLayout places the widget in the group; collapsible makes it fold with the group.
    void addWidget(QWidget* widget, bool toLayout, bool collapsible);
    // Places the layout in the group; a collapsible one loses its margins while the group is folded and
    // gets back the margins it had when it was added.
    void addLayout(QLayout* layout, bool collapsible);
    // Folds or unfolds and emits collapse(), also when the state does not change.
    void setExpanded(bool expanded);

    QVBoxLayout* contentLayout() const { return m_pContentLayout; }
    QLabel* titleLabel() const { return m_pTitleLabel; }
    QLabel* arrowLabel() const { return m_pArrowLabel; }

signals:
    void collapse();

public slots:
    void collapseClicked();

private:
    QVBoxLayout* m_pContentLayout = nullptr;
    HDRCollapsibleHeader* m_pHeader = nullptr;
    QLabel* m_pTitleLabel = nullptr;
    QLabel* m_pArrowLabel = nullptr;
    bool m_bExpanded = true;
    // Guarded: a widget or layout deleted by its owner is skipped, not touched.
    QVector<QPointer<QWidget>> m_collapsibleWidgets;
    QVector<QPointer<QLayout>> m_collapsibleLayouts;
    QVector<QMargins> m_savedMargins;
};
