/*
 * Lets a QDateTimeEdit stand for a null date by using a marker value as its minimum and showing
 * blank text at that minimum. Every getter and setter maps the marker to and from invalid dates.
 * setStoredValue sends database values through setDateValue and setDateTimeValue. keyPressEvent
 * lets the operator empty the box, or start filling it, from the keyboard.
 */
#include "DateBox.h"

#include "Clock.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {
// The box's smallest value stands for "empty" (Qt's date edits cannot be empty).
const QDateTime emptyMark(QDate(1752, 9, 14), QTime(0, 0));
} // namespace

DateBox::DateBox(bool withTime, QWidget* parent) : QDateTimeEdit(parent), m_withTime(withTime) {
    setDisplayFormat(withTime ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                              : QStringLiteral("yyyy-MM-dd"));
    setCalendarPopup(true);
    // The marker is the minimum, and Qt shows the special value text (a blank) whenever the value
    // equals the minimum, so setNull leaves a box that looks empty.
    setMinimumDateTime(emptyMark);
    setSpecialValueText(QStringLiteral(" "));
    setNull();
}

bool DateBox::isNull() const {
    return dateTime() == emptyMark;
}

void DateBox::setNull() {
    setDateTime(emptyMark);
}

QDate DateBox::dateValue() const {
    return isNull() ? QDate() : date();
}

QDateTime DateBox::dateTimeValue() const {
    if (isNull()) {
        return {};
    }
    QDateTime t = dateTime();
    // A date-only box still holds a time inside the editor; it is zeroed so callers always get
    // midnight.
    if (!m_withTime) {
        t.setTime(QTime(0, 0));
    }
    return t;
}

void DateBox::setDateValue(const QDate& date) {
    if (!date.isValid()) {
        setNull();
        return;
    }
    setDateTime(QDateTime(date, QTime(0, 0)));
}

void DateBox::setDateTimeValue(const QDateTime& at) {
    if (!at.isValid()) {
        setNull();
        return;
    }
    // Rebuilt from the date and time alone, so the box gets a plain local wall-clock value
    // whatever time spec the argument carried.
    setDateTime(QDateTime(at.date(), at.time()));
}

void DateBox::setStoredValue(const QVariant& value) {
    if (value.isNull()) {
        setNull();
        return;
    }
    if (value.typeId() == QMetaType::QDate) {
        setDateValue(value.toDate());
        return;
    }
    if (value.typeId() == QMetaType::QDateTime) {
        // As the wall clock shows it, whatever zone the driver attached.
        const QDateTime t = value.toDateTime();
        setDateTimeValue(QDateTime(t.date(), t.time()));
        return;
    }
    const QString text = value.toString().trimmed();
    // Full timestamp text is tried first, then date-only text at midnight; text matching neither
    // leaves an invalid date, and the box empties.
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid()) {
        t = QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    }
    setDateTimeValue(t.date().isValid() ? t : QDateTime());
}

void DateBox::keyPressEvent(QKeyEvent* event) {
    // Delete or Backspace on the whole box empties it; typing into an empty box starts from today.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        (isNull() || lineEdit()->selectedText() == lineEdit()->text())) {
        setNull();
        return;
    }
    // Only a digit typed into an empty box seeds today's date. The whole text is then selected
    // before the key itself is handled.
    if (isNull() && !event->text().isEmpty() && event->text().at(0).isDigit()) {
        setDateTime(QDateTime(Clock::Now().date(), QTime(0, 0)));
        selectAll();
    }
    QDateTimeEdit::keyPressEvent(event);
}
