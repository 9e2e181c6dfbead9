#include "TMulticolComboBox.h"

#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The popup window: a Qt popup closes itself on a click elsewhere and tells us so.
class ListPopup : public QFrame {
public:
    explicit ListPopup(QWidget* owner) : QFrame(owner, Qt::Popup | Qt::FramelessWindowHint) {
        setAttribute(Qt::WA_DeleteOnClose);
    }
    std::function<void()> onHide;

protected:
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        if (onHide) {
            auto run = std::move(onHide);
            onHide = nullptr;
            run();
        }
    }
};

} // namespace

TMulticolComboBox::TMulticolComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
}

void TMulticolComboBox::setPlistview(QTreeWidget* list) {
    if (m_viewport) {
        m_viewport->removeEventFilter(this);
    }
    m_list = list;
    m_viewport = list ? list->viewport() : nullptr;
    if (m_list) {
        m_viewport->installEventFilter(this);
        // Columns keep the widths the form gave them, as in a report-style list.
        m_list->header()->setStretchLastSection(false);
        m_list->setUniformRowHeights(true);
    }
}

QSize TMulticolComboBox::popupSize() const {
    if (!m_list) {
        return {};
    }
    int width = m_list->width();
    int columnsWidth = 0;
    for (int c = 0; c < m_list->columnCount(); ++c) {
        columnsWidth += m_list->columnWidth(c);
    }
    const int items = m_list->topLevelItemCount();
    if (columnsWidth < width) {
        // Room for the vertical scroll bar when the list scrolls.
        width = columnsWidth + (items > m_dropDownCount ? 20 : 5);
    }

    // Rows are measured as the list lays them out: the header, then rows of one height.
    const int frame = 2 * m_list->frameWidth();
    const int y0 = m_list->header()->isHidden() ? 0 : m_list->header()->sizeHint().height();
    auto rowHeight = [this] {
        m_list->doItemsLayout();
        QTreeWidgetItem* first = m_list->topLevelItem(0);
        int h = first ? m_list->visualItemRect(first).height() : 0;
        return h > 0 ? h : m_list->sizeHintForRow(0);
    };
    int height = 0;
    if (items > m_dropDownCount) {
        height = y0 + m_dropDownCount * rowHeight();
    } else if (items >= 2) {
        height = y0 + items * rowHeight() + rowHeight(); // one empty row below the last
    } else {
        // Too few rows to measure: measure two stand-in rows, then take them away again.
        auto* www = new QTreeWidgetItem(m_list, QStringList{QStringLiteral("www")});
        auto* qq = new QTreeWidgetItem(m_list, QStringList{QStringLiteral("qq")});
        height = y0 + 2 * rowHeight();
        delete www;
        delete qq;
    }
    return {width, height + frame};
}

void TMulticolComboBox::showPopup() {
    if (!m_list) {
        return;
    }
    if (m_popup) { // a second drop-down closes the open one
        closePopup();
        return;
    }
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setRootIsDecorated(false);

    m_listHome = m_list->parentWidget();
    auto* popup = new ListPopup(window());
    m_popup = popup;
    m_closingByClick = false;
    popup->onHide = [this] {
        if (!m_closingByClick) {
            emit CloseUp();
        }
        QTimer::singleShot(0, this, [this] { closePopup(); });
    };
    m_list->setParent(popup);
    m_list->move(0, 0);
    m_list->show();
    const QSize size = popupSize();
    m_list->resize(size);
    popup->resize(size);
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
    m_list->setFocus();
}

// Qt asks this when the combo hides, possibly while its window is being destroyed: the list goes
// home once control is back in the event loop.
void TMulticolComboBox::hidePopup() {
    QTimer::singleShot(0, this, [this] { closePopup(); });
}

// Gives the list back to the form, hidden, and closes the popup. Only a list that is in the
// popup goes back: Qt also asks to hide a popup that was never shown, and the list must stay
// where the form put it.
void TMulticolComboBox::closePopup() {
    if (m_list && m_popup && m_list->parentWidget() == m_popup) {
        m_list->hide();
        m_list->setParent(m_listHome);
    }
    if (m_popup) {
        QFrame* popup = m_popup;
        m_popup = nullptr;
        static_cast<ListPopup*>(popup)->onHide = nullptr;
        popup->close();
    }
}

// The viewport also has events while the list is being destroyed (the form closing): the list is
// touched only for a click, and only once the event is known to be one.
bool TMulticolComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && m_list && watched == m_viewport &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (QTreeWidgetItem* item = m_list->itemAt(at)) {
            m_list->setCurrentItem(item);
            setEditText(item->text(0));
        }
        emit ListViewClick(m_list);
        m_closingByClick = true;
        QTimer::singleShot(0, this, [this] { closePopup(); });
    }
    return QComboBox::eventFilter(watched, event);
}
