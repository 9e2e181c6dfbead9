#pragma once

#include "TPage.h"

#include <array>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

// Page "a14": one member's card found by number, name, phone, address or remark, with his level,
// balance and points.
class TPageCardQuery : public TPage {
    Q_OBJECT

public:
    explicit TPageCardQuery(TfrmMain& main);

    void SetUp(const QString& button) override;

    QComboBox* cbbFilterField = nullptr;
    QLineEdit* edtFilterValue = nullptr;
    QToolButton* sbtnQuery = nullptr; // 查询
    QPushButton* Button21 = nullptr;  // 重输

    // The fourteen information boxes, read-only.
    QLineEdit* edtQryCardNo = nullptr;   // 卡号
    QLineEdit* edtQryState = nullptr;    // 状态
    QLineEdit* edtQryName = nullptr;     // 姓名
    QLineEdit* edtQrySex = nullptr;      // 性别
    QLineEdit* edtQryTel = nullptr;      // 电话
    QLineEdit* edtQryRegDate = nullptr;  // 开卡
    QLineEdit* edtQryAddr = nullptr;     // 地址
    QLineEdit* edtQryRemark = nullptr;   // 备注
    QLineEdit* edtQryValid = nullptr;    // 有效
    QLineEdit* edtQryBirthday = nullptr; // 生日
    QLineEdit* edtQryIdCard = nullptr;   // 证件
    QLineEdit* edtQryLevel = nullptr;    // 级别
    QLineEdit* edtQryYue = nullptr;      // 余额
    QLineEdit* edtQryJifen = nullptr;    // 积分
    std::array<QLineEdit*, 14> InfoBoxes() const;

    void sbtnQueryClick();
    void Button21Click();
};
