#pragma once

#include "TPage.h"

class QLineEdit;
class QPushButton;

// Page "a27": the points rate, the money amount that earns one point at the counter.
class TPagePointsRate : public TPage {
    Q_OBJECT

public:
    explicit TPagePointsRate(TfrmMain& main);

    void SetUp(const QString& button) override; // fbtnSetJifenClick

    QLineEdit* DBEdit3 = nullptr;    // the rate, over aqyJifenSet
    QPushButton* Button17 = nullptr; // 修改
    QPushButton* Button15 = nullptr; // 保存
    QPushButton* Button16 = nullptr; // 取消

    void Button17Click();
    void Button15Click();
    void Button16Click();

    // True while the rate row is being edited (the operator typed into the box).
    bool isEditing() const { return m_editing; }

private:
    void ShowStored();

    bool m_editing = false;
};
