#pragma once
#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

// A group box of radio buttons, one per item; ItemIndex is the selected item (-1 for none).
// NOLINTBEGIN(readability-identifier-naming): names the design gives
class TRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)

public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    QStringList Items() const { return m_items; }
    void SetItems(const QStringList& items);
    int ItemIndex() const;
    void SetItemIndex(int index);

private:
    QStringList m_items;
    QButtonGroup m_buttons;
};
// NOLINTEND(readability-identifier-naming)
