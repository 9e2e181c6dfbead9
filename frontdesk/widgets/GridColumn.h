#pragma once

#include "CellFormat.h"

#include <QString>
#include <Qt>

// What the footer cell under a column shows.
enum class FooterKind {
    None,
    Text,  // a fixed text, such as "合计"
    Sum,   // the exact sum of the column's numbers over every row
    Count, // the number of rows
};

// One column of a grid, declared by the page that shows it:
//   GridColumn("Yue", "余额").format("0.00").sortable().sum()
// Fields are matched to the query's columns without regard to case (PostgreSQL folds names).
class GridColumn {
public:
    GridColumn() = default;
    GridColumn(QString field, QString title)
        : m_field(std::move(field)), m_title(std::move(title)) {}

    // Display format of the cells ("0.00", "yyyy-mm-dd"); empty: the general form.
    GridColumn& format(QString displayFormat) {
        m_displayFormat = std::move(displayFormat);
        return *this;
    }
    GridColumn& kind(ColumnKind kind) {
        m_kind = kind;
        return *this;
    }
    // Width in pixels; 0 fits the title and the first rows.
    GridColumn& width(int pixels) {
        m_width = pixels;
        return *this;
    }
    GridColumn& align(Qt::Alignment alignment) {
        m_alignment = alignment;
        return *this;
    }
    // Kept in the data, left out of the view, the export and the printout.
    GridColumn& hidden(bool on = true) {
        m_hidden = on;
        return *this;
    }
    // A click on the title sorts the rows (a title button).
    GridColumn& sortable(bool on = true) {
        m_sortable = on;
        return *this;
    }
    // The cell may be edited in the grid when the grid is not read-only.
    GridColumn& editable(bool on = true) {
        m_editable = on;
        return *this;
    }
    GridColumn& footerText(QString text) {
        m_footerKind = FooterKind::Text;
        m_footerText = std::move(text);
        return *this;
    }
    // The footer shows the sum; in the general number-to-text form unless a format is given.
    GridColumn& sum(QString footerFormat = QString()) {
        m_footerKind = FooterKind::Sum;
        m_footerFormat = std::move(footerFormat);
        return *this;
    }
    GridColumn& count() {
        m_footerKind = FooterKind::Count;
        return *this;
    }
    GridColumn& title(QString title) {
        m_title = std::move(title);
        return *this;
    }

    const QString& field() const { return m_field; }
    const QString& title() const { return m_title; }
    const QString& displayFormat() const { return m_displayFormat; }
    ColumnKind columnKind() const { return m_kind; }
    int widthPixels() const { return m_width; }
    Qt::Alignment alignment() const { return m_alignment; }
    bool isHidden() const { return m_hidden; }
    bool isSortable() const { return m_sortable; }
    bool isEditable() const { return m_editable; }
    FooterKind footerKind() const { return m_footerKind; }
    const QString& footerFixedText() const { return m_footerText; }
    const QString& footerFormat() const { return m_footerFormat; }

private:
    QString m_field;
    QString m_title;
    QString m_displayFormat;
    ColumnKind m_kind = ColumnKind::Auto;
    int m_width = 0;
    Qt::Alignment m_alignment = {};
    bool m_hidden = false;
    bool m_sortable = false;
    bool m_editable = false;
    FooterKind m_footerKind = FooterKind::None;
    QString m_footerText;
    QString m_footerFormat;
};
