#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

class QAbstractItemModel;
class QPaintDevice;
class QPainter;

// The rows that a template's line bands repeat over (the ticket's goods lines): one map per row
// from field name (lower case) to the text shown.
class ReceiptLines {
public:
    ReceiptLines() = default;
    // Every row of a table model, fields named by its horizontal header, texts as displayed.
    static ReceiptLines fromModel(const QAbstractItemModel& model);

    void append(const QHash<QString, QString>& row);
    int count() const { return static_cast<int>(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    // The text of a field in a row; nothing when the row has no such field.
    std::optional<QString> field(int row, const QString& name) const;

private:
    QList<QHash<QString, QString>> m_rows;
};

// One receipt template as loaded from its file: bands stacked from the top of a paper roll, each
// holding memos (text) and rules (lines). The program finds bands and objects by name, replaces
// memo texts, shows or hides bands, then paints it. The file format is described in
// frontdesk/templates/README.md.
//
// Errors: loading, and every step that names something the template does not hold, throw AppError
// with a text for the operator.
class ReceiptTemplate {
public:
    // Reads a template file.
    static ReceiptTemplate load(const QString& path);
    // Reads a template from its text; fileName only names it in error texts.
    static ReceiptTemplate parse(const QByteArray& json, const QString& fileName);

    const QString& fileName() const { return m_fileName; }

    // Every band and object name, in page order (each band, then its objects).
    QStringList names() const;
    // Whether a band or object has that name, without regard to case.
    bool contains(const QString& name) const;

    // Replaces the whole text of the memo of that name (the first in page order, without regard
    // to case). A carriage return, a line feed or both start a new line.
    void setText(const QString& name, const QString& text);
    QString text(const QString& name) const;
    // Shows or hides the band (or the single object) of that name.
    void setVisible(const QString& name, bool shown);
    bool isVisible(const QString& name) const;

    // The paper of one copy on a device: the template's width and, the paper being a roll, the
    // height of what is shown. An empty size when nothing is shown.
    QSizeF paperSizeMm(const ReceiptLines& lines, const QPaintDevice& device) const;
    // Paints one copy with its top-left corner at the painter's origin, in the device's pixels.
    void paint(QPainter& painter, const QPaintDevice& device, const ReceiptLines& lines) const;

private:
    enum class ObjectKind { Memo, Rule };
    enum class BandKind { Once, Lines };

    struct Object {
        QString name;
        ObjectKind kind = ObjectKind::Memo;
        QString text;
        double x = 0, y = 0, width = 0, height = 0; // mm, inside the band
        int align = 0;                              // Qt::Alignment
        QFont font;
        bool visible = true;
    };
    struct Band {
        QString name;
        BandKind kind = BandKind::Once;
        double height = 0; // mm, at least
        bool visible = true;
        QList<Object> objects;
    };
    struct Found {
        int band = -1;
        int object = -1; // -1: the band itself
    };

    Found find(const QString& name) const;
    Found require(const QString& name) const;
    // Lays out (paint == nullptr) or paints; returns the height used, in device pixels.
    double walk(QPainter* painter, const QPaintDevice& device, const ReceiptLines& lines) const;

    QString m_fileName;
    double m_paperWidth = 0; // mm
    double m_margin = 0;     // mm
    QList<Band> m_bands;
};
