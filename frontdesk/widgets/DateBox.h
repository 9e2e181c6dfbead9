#pragma once

#include <QDateTimeEdit>

// A date box (or date-and-time box) that may be empty, as a date column may be null: the empty
// box shows nothing, and picking or typing a date fills it.
class DateBox : public QDateTimeEdit {
    Q_OBJECT

public:
    explicit DateBox(bool withTime = false, QWidget* parent = nullptr);

    bool isNull() const;
    void setNull();

    // The date (or date and time); invalid when empty.
    QDate dateValue() const;
    QDateTime dateTimeValue() const;
    void setDateValue(const QDate& date);       // invalid: empty
    void setDateTimeValue(const QDateTime& at); // invalid: empty

    // A stored value: "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss" text, a QDate or a QDateTime; null or
    // anything else empties the box.
    void setStoredValue(const QVariant& value);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_withTime;
};
