#pragma once

#include <QComboBox>
#include <QPointer>
#include <QTreeWidget>

class QFrame;

// A combo box whose drop-down is a multi-column list view that the form owns and fills
// (report style: a QTreeWidget without a tree). Dropping down shows that list in a popup right
// under the combo, sized to its columns and to DropDownCount rows; clicking a row puts the row's
// first column into the combo's text, then emits ListViewClick for the form's own handling.
class TMulticolComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TMulticolComboBox(QWidget* parent = nullptr);

    // The linked list view; the combo never creates, fills or frees it.
    void setPlistview(QTreeWidget* list);
    QTreeWidget* Plistview() const { return m_list; }

    // Rows shown before the list scrolls; at least 2.
    int DropDownCount() const { return m_dropDownCount; }
    void setDropDownCount(int count) { m_dropDownCount = qMax(2, count); }

    // The popup of the current drop-down, while it is open.
    QFrame* popup() const { return m_popup; }

    // The popup's size for the list's current columns and items.
    QSize popupSize() const;

    void showPopup() override;
    void hidePopup() override;

signals:
    // A click in the list, after the combo's text has changed (or not, on an empty spot).
    void ListViewClick(QTreeWidget* list);
    // The popup lost the focus to a click elsewhere.
    void CloseUp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void closePopup();

    QPointer<QTreeWidget> m_list;
    QPointer<QWidget> m_viewport; // the list's, where clicks are watched
    QPointer<QFrame> m_popup;
    QPointer<QWidget> m_listHome;
    int m_dropDownCount = 8;
    bool m_closingByClick = false;
};
