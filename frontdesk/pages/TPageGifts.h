#pragma once

#include "TPage.h"

class DataGrid;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;

// Page "a28": goods given to one member for his points. The lines wait in aqyZengSong, in memory,
// until "赠送" writes them with the points row; the history dialog lists past gifts.
class TPageGifts : public TPage {
    Q_OBJECT

public:
    explicit TPageGifts(TfrmMain& main);

    void SetUp(const QString& button) override; // fbtnZsClick

    QLineEdit* edtzsCardNo = nullptr;   // card number
    QPushButton* Button6 = nullptr;     // 确定
    QLineEdit* edtzsName = nullptr;     // member name
    QLineEdit* edtzsTel = nullptr;      // phone
    QLineEdit* edtzsJifen = nullptr;    // points at the look-up
    QLineEdit* edtzsBarcode = nullptr;  // goods code
    DataGrid* DBGridEh9 = nullptr;      // the pending lines
    QMenu* PopupMenu1 = nullptr;        // the grid's pop-up menu
    QAction* N2 = nullptr;              // 删除
    QLineEdit* edtzsKouJifen = nullptr; // the points to deduct
    QPushButton* Button11 = nullptr;    // 赠送
    QPushButton* Button19 = nullptr;    // 清空
    QPushButton* Button20 = nullptr;    // 赠送历史记录

    void Button6Click();         // member look-up
    void edtzsBarcodeKeyPress(); // Enter in the goods code box: a line
    void N2Click();              // delete the current pending line
    void Button11Click();        // give
    void Button19Click();        // clear the page
    void Button20Click();        // the gift history

private:
    void EnableGiving(bool on);
    void EmptyMember();
};
