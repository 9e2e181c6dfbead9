#pragma once

#include <QDialog>
#include <functional>

// Base of the programs' modal windows. The opener runs each one through RunModal(), so that
// a test can install one hook that receives every modal window, drives it through its controls
// and returns, instead of a modal loop waiting on screen.
class TModalForm : public QDialog {
    Q_OBJECT

public:
    explicit TModalForm(QWidget* parent = nullptr);

    // "OK" once the window's work is done; windows that must not close before that refuse to.
    QString ResultText;

    // Shows the window modally (or hands it to the test hook) and returns when it has closed.
    void RunModal();

    using Hook = std::function<void(TModalForm&)>;
    // Installs the test hook (an empty function restores real modal windows); returns the old one.
    static Hook SetModalHook(Hook hook);

    // Told of every modal window as it opens, before it is shown or handed to the hook.
    static Hook SetOpenObserver(Hook observer);

    // True while the window is open (on screen or in the hands of the test hook).
    bool isOpen() const { return m_open; }

protected:
    // What the window does when it is first shown.
    virtual void FormShow() {}
    // Whether the close box may close the window now.
    virtual bool CanClose() const { return true; }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int r) override;
    void reject() override;

private:
    void runFormShowOnce();

    bool m_shown = false;
    bool m_open = false;
};
