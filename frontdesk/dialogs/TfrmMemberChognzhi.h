#pragma once

#include "ModalForm.h"

#include <functional>

class QLineEdit;
class QPushButton;
class TfrmMain;

// The top-up dialog that the sale page opens for its confirmed member: the card, name and
// balance come from the sale page; after a top-up the dialog runs the sale page's member check
// (so the page shows the new balance) and closes. No manager password is asked here.
class TfrmMemberChognzhi : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmMemberChognzhi(TfrmMain& main);

    // What the sale page's "充值" button does: refuses the retail customer ("00") and a member
    // not yet confirmed (card box still enabled); otherwise fills the dialog from the page and
    // runs it. memberCheck is the sale page's member check, run after a top-up.
    static void OpenForSale(TfrmMain& main, const QString& cardBoxText, bool cardBoxEnabled,
                            const QString& memberName, const QString& balanceText,
                            std::function<void()> memberCheck);

    QLineEdit* edtNo = nullptr;       // 会员卡号
    QLineEdit* edtName = nullptr;     // 会员姓名
    QLineEdit* edtYu = nullptr;       // 卡 余 额
    QLineEdit* edtXianYu = nullptr;   // 现在余额
    QLineEdit* edtChongzhi = nullptr; // 充值金额
    QPushButton* Button1 = nullptr;   // 充值
    QPushButton* Button2 = nullptr;   // 取消

    // Run after a top-up, before the dialog closes.
    std::function<void()> MemberCheck;

    void Button1Click();
    void Button2Click();

protected:
    void FormShow() override;

private:
    TfrmMain& m_main;
};
