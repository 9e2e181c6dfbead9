#pragma once

#include "CardTaker.h"
#include "Money.h"
#include "Sale.h"
#include "SaleCheckout.h"
#include "TPage.h"

#include <optional>

class DataGrid;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class TMulticolComboBox;

// Page "a19": a ticket for one customer, paid from his card. The operator checks the member in
// (card number, phone, or "00" for a retail customer), adds goods lines with their staff and
// commission, and pays; the ticket lives in memory (aqySale) until the payment writes it.
class TPageSale : public TPage, public CardTaker {
    Q_OBJECT

public:
    explicit TPageSale(TfrmMain& main);

    void SetUp(const QString& button) override; // fbtnSaleClick

    QLineEdit* cardBox() const override { return edtNo; }
    QAbstractButton* confirmButton() const override;

    QLineEdit* edtNo = nullptr;       // card number or phone; "00" retail
    QPushButton* btnSaleOk = nullptr; // 确定
    QPushButton* Button9 = nullptr;   // 重输
    QLabel* lblctName = nullptr;      // member name
    QLabel* lblctLevel = nullptr;     // level name
    QLabel* lblctYu = nullptr;        // balance at the member check
    QLabel* lblctjifen = nullptr;     // points at the member check
    QLabel* lbleSaleTel = nullptr;    // phone (the text message goes there)
    QLabel* lblDanhao = nullptr;      // bill number of the ticket
    QLabel* lblLastDan = nullptr;     // last ticket paid here
    QLineEdit* edtYuan = nullptr;     // amount of this sale
    QLineEdit* edtMemo = nullptr;     // 备注
    QLineEdit* edtBarcode = nullptr;  // barcode entry
    TMulticolComboBox* MulticolComboBox1 = nullptr;
    QTreeWidget* ListView1 = nullptr; // the goods drop-down: barcode, name
    DataGrid* dghSale = nullptr;      // the ticket's lines
    QMenu* ppmEmployee = nullptr;     // staff, by right click on the ticket
    DataGrid* DBGridEh8 = nullptr;    // the member's consumption history
    QPushButton* btnPay = nullptr;    // 结账[+]
    QPushButton* btnDel = nullptr;    // 删除行
    QPushButton* btnResh = nullptr;   // 刷新
    QPushButton* Button10 = nullptr;  // 充值
    QPushButton* Button18 = nullptr;  // 可打选项: the sale receipt's print options

    void btnSaleOkClick(); // member check
    void Button9Click();   // reset
    void edtBarcodeKeyPress();
    void ListView1Click();
    void EmployeeMenuClick(const QString& caption);
    void btnDelClick();
    void btnReshClick();
    void btnPayClick();
    void DBGridEh8DblClick();
    void Button10Click();

    // Adds one line for the goods of that barcode; false after "没有该产品." when there is none.
    bool AddSaleLine(const QString& barcode);
    void BuildEmployeeMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnableSaleEntry(bool on);
    void EmptyLabels();
    void FollowTicketTotal();
    void AfterCommit(const SaleCheckout::Outcome& out, const QString& amountText,
                     const QString& changeText);

    // The member confirmed at the check; nothing for the retail customer.
    std::optional<Sale::Member> m_member;
};
