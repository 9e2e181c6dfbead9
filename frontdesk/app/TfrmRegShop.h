#pragma once

#include "ModalForm.h"
#include "ShopBinding.h"

#include <optional>

class QLineEdit;
class QPushButton;
class TfrmMain;

// Binds the workstation to one shop of the store. Refuses to close until a shop is bound or the
// operator leaves the program.
class TfrmRegShop : public TModalForm {
    Q_OBJECT

public:
    explicit TfrmRegShop(TfrmMain& main);

    QLineEdit* edtShopNo = nullptr;
    QLineEdit* edtShopName = nullptr;
    QPushButton* SpeedButton1 = nullptr; // 注册(&G)
    QPushButton* SpeedButton2 = nullptr; // 退出(&Q)

    void edtShopNoEnter();
    void SpeedButton1Click();
    void SpeedButton2Click();

protected:
    bool CanClose() const override;

private:
    TfrmMain& m_main;
    std::optional<ShopBinding::Shop> m_found; // the shop of the last successful look-up
};
