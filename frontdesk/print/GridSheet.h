#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

// What a grid hands to the spreadsheet export and to the printout: its visible columns in display
// order and its rows in display order, each cell with its kind, the value and the text shown.

struct SheetCell {
    enum class Kind { Empty, Text, Number, Date, DateTime };
    Kind kind = Kind::Empty;
    // The text the grid shows; for a Text cell, the value itself.
    QString text;
    // A Number cell's value.
    double number = 0;
    // A Date or DateTime cell's value as the wall clock shows it (its time zone is ignored).
    QDateTime dateTime;
};

struct SheetColumn {
    QString title;
    // On-screen width in pixels at 96 dots per inch.
    int width = 80;
    Qt::Alignment alignment = Qt::AlignLeft;
    // Spreadsheet number-format code for the column's Number, Date and DateTime cells ("0.00");
    // empty: general numbers, "yyyy-mm-dd" dates, "yyyy-mm-dd hh:mm:ss" dates with times.
    QString numberFormat;
};

class GridSheet {
public:
    virtual ~GridSheet() = default;
    virtual QList<SheetColumn> columns() const = 0;
    virtual int rowCount() const = 0;
    virtual SheetCell cell(int row, int column) const = 0;
    // The same cell for a reader that needs no shown text (the export): a Number, Date or
    // DateTime cell may come without it, which saves formatting every cell.
    virtual SheetCell value(int row, int column) const { return cell(row, column); }
    // One text per column for the footer row of a printout; empty: no footer row.
    virtual QStringList footer() const { return {}; }
};

// A sheet held in memory, for callers without a grid and for tests.
class TableSheet : public GridSheet {
public:
    QList<SheetColumn> sheetColumns;
    QList<QList<SheetCell>> rows;
    QStringList footerTexts;

    QList<SheetColumn> columns() const override { return sheetColumns; }
    int rowCount() const override { return int(rows.size()); }
    SheetCell cell(int row, int column) const override {
        const QList<SheetCell>& r = rows.at(row);
        return column < r.size() ? r.at(column) : SheetCell();
    }
    QStringList footer() const override { return footerTexts; }

    static SheetCell text(const QString& value) {
        SheetCell c;
        c.kind = value.isEmpty() ? SheetCell::Kind::Empty : SheetCell::Kind::Text;
        c.text = value;
        return c;
    }
    static SheetCell number(double value, const QString& shown) {
        SheetCell c;
        c.kind = SheetCell::Kind::Number;
        c.number = value;
        c.text = shown;
        return c;
    }
    static SheetCell date(const QDateTime& value, bool withTime) {
        SheetCell c;
        c.kind = withTime ? SheetCell::Kind::DateTime : SheetCell::Kind::Date;
        c.dateTime = value;
        c.text = value.toString(withTime ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                         : QStringLiteral("yyyy-MM-dd"));
        return c;
    }
};
