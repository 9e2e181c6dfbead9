#pragma once

#include "CardTaker.h"
#include "MemberRegistration.h"
#include "TPage.h"

class DateBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// Page "a3": registering a member against a card number. Idle: the number box and "检查卡"
// take a number; entering: the member's boxes take his details until "保存" or "撤销". The
// unsaved record is a new row of dmm->aqyCardReg, so that leaving the page discards it.
class TPageRegister : public TPage, public CardTaker {
    Q_OBJECT

public:
    explicit TPageRegister(TfrmMain& main);

    void SetUp(const QString& button) override;

    // CardTaker: a card read goes into the number box while "检查卡" takes one.
    QLineEdit* cardBox() const override { return edtRegCardNo; }
    QAbstractButton* confirmButton() const override;

    QLineEdit* edtRegCardNo = nullptr;
    QPushButton* Button1 = nullptr;       // 检查卡
    QWidget* pnlRegButtons = nullptr;     // holds 保存 and 撤销
    QToolButton* SpeedButton7 = nullptr;  // 保存
    QToolButton* sbtnRegCance = nullptr;  // 撤销
    QLineEdit* dbePname = nullptr;        // 姓名
    QComboBox* dbcPsex = nullptr;         // 性别
    QLineEdit* dbeTel = nullptr;          // 电话
    QLineEdit* dbePaddr = nullptr;        // 地址
    DateBox* dtpBirthday = nullptr;       // 生日
    QLineEdit* dbeShenfenZheng = nullptr; // 身份证
    QComboBox* dblcLevel = nullptr;       // 级别
    QCheckBox* chkIsInvaildDate = nullptr;
    DateBox* dtpInvaildDate = nullptr; // 有效期
    QCheckBox* chkIsPwd = nullptr;
    QLineEdit* dbePwd = nullptr;          // 密码
    QLineEdit* dbePwd2 = nullptr;         // 确认密码
    QLineEdit* dbeRemark = nullptr;       // 备注
    QLineEdit* dbeRegisterDate = nullptr; // 登记日期, read-only

    // Whether a new, unsaved record is being entered.
    bool IsEntering() const { return m_entering; }
    // Whether the panel of 保存 and 撤销 sits at the top of the page (narrow screens).
    bool ButtonsDockedTop() const;

    void Button1Click();
    void SpeedButton7Click();
    void sbtnRegCanceClick();

private:
    void toIdle();
    void setMemberBoxesEnabled(bool on);
    void clearMemberBoxes();
    void loadLevels();
    MemberRegistration::NewMember collect() const;

    QVBoxLayout* m_layout = nullptr;
    bool m_entering = false;
    QDateTime m_registerDate;
};
