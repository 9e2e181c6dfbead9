#pragma once

#include "CardReader.h"
#include "OptionIni.h"

#include <QDateTime>
#include <QMainWindow>
#include <array>
#include <brovo/Brovo_OCX.h>
#include <memory>

class QAbstractButton;
class QAction;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolButton;
class Tdmm;
class TdmmOt;

// The front desk's work window: the header, the notebook of pages and the signed-in state that
// every page and dialog reads. Each page is a class of its own; this window only switches them.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    // programFolder: where Option.ini, DATA/ and the receipt templates live.
    explicit TfrmMain(QString programFolder, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Signed-in state, filled by the start-up and the sign-in.
    int CurUserNo = -1;
    QString CurPowerStr;
    QString LoginPassword;
    int CurShopNo = 0;
    QString CurShopName;
    QString ReceiptPrinter;
    int ReceiptCopies = 1;
    QString ReceiptRemark1;
    QString ReceiptRemark2;
    bool SmsEnabled = false;
    bool QuitFlag = false;
    QString CardinfoSql;
    QString CipherKey; // the computer-wide key of the DES-hex form
    // The range last chosen on the records page ("yyyy-MM-dd HH:mm:ss"); kept when it is left.
    QString RecordsStartText;
    QString RecordsEndText;

    Tdmm* dmm = nullptr;
    TdmmOt* dmmOt = nullptr;

    const QString& ProgramFolder() const { return m_ini.folder(); }
    const OptionIni& Ini() const { return m_ini; }
    QString ReadOptionIni(const QString& fileName, const QString& section,
                          const QString& key) const;
    void WriteOptionIni(const QString& fileName, const QString& section, const QString& key,
                        const QString& value) const;
    // One operation-log row; a failure shows "日志已满，请清除日志!" and the caller carries on.
    void WriteAppLog(int userNo, const QString& remark, const QDateTime& time);

    // Hands one text message on in the workstation's sending mode (web service or the queue
    // for the agent); true when the service accepted it or it was queued. Never throws: a
    // failed queue insert shows the database's own text and gives false.
    bool SendSmsText(const QString& text, const QString& tel);

    // The start-up sequence that runs when the window is first shown.
    void StartUp();
    // Ends the program: the current handler runs to its end, nothing else of the start-up
    // happens and the event loop stops.
    void Terminate();
    bool Terminated() const { return m_terminated; }

    // Enables the features that the signed-in operator's rights grant.
    void ApplyRights();

    void ShowPage(const QString& name);
    QString CurrentPageName() const;
    QWidget* Page(const QString& name) const;

    // Empties every plain edit box of the window, on every page, and closes every query of dmm.
    void ResetPage();
    // What every feature button (and the guide button with its caption) does: reset, hint,
    // page, then the page's own set-up.
    void FeatureClick(const QString& featureButton, const QString& clickedCaption);
    // The feature button, guide button or header button of that object name.
    QAbstractButton* Button(const QString& name) const;

    // Where the window goes on a screen: the top-left corner of a screen exactly 1024 pixels
    // wide, else the centre.
    static QPoint Placement(const QRect& screen, const QSize& window);

    // Header
    QLabel* lblTishi = nullptr;
    QLabel* lblUserNo = nullptr;
    QToolButton* SpeedButton31 = nullptr;
    QToolButton* SpeedButton24 = nullptr;
    QToolButton* sbtnOption = nullptr;
    QStackedWidget* Notebook1 = nullptr;
    QTabWidget* RzPageControl1 = nullptr;
    QTimer* TimerShowBirthday = nullptr;
    // The start-up birthday reminder: once per run, the birthday window in its automatic mode.
    void TimerShowBirthdayTimer();
    // The card-terminal control, created hidden with the window and never called.
    std::unique_ptr<brovo::Brovo_OCX> Brovo_OCX1;

    void SpeedButton31Click();
    void SpeedButton24Click();
    // The options dialog; afterwards, saved or not, the receipt settings are read again.
    void sbtnOptionClick();
    // "可打选项" of the sale page: the sale receipt's print options, then its log row.
    void Button18Click();
    // ReceiptPrinter, ReceiptCopies, ReceiptRemark1 and ReceiptRemark2 from Option.ini.
    void ReadReceiptSettings();

    // Ctrl+R: reads the card on the reader and hands its number to the page showing, when that
    // page takes card numbers (CardTaker) and its confirm button is enabled.
    QAction* actReadIcCard = nullptr;
    void ReadMifareCard();
    // The reader behind Ctrl+R: a PC/SC reader unless another is set (tests set a simulator).
    void SetCardReader(std::unique_ptr<CardReader> reader);
    CardReader& cardReader() const { return *m_cardReader; }

signals:
    // After sign-in, with the operator's rights: controls inside pages that follow a right
    // (the sale page's top-up button) set themselves from it.
    void RightsApplied(const std::array<bool, 29>& rights);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeaderAndPages();
    QWidget* buildFeaturePanel();
    QWidget* buildHomePage();
    void readShopBinding();

    OptionIni m_ini;
    std::unique_ptr<CardReader> m_cardReader;
    bool m_startedUp = false;
    bool m_terminated = false;
};
