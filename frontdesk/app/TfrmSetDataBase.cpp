/*
 * A dialog that edits the DATABASE section of Option.ini. FormShow fills the four boxes from
 * DatabaseSettings and decrypts the stored password with the cipher key. The OK button encrypts
 * the password again and writes the four values together in one call. The dialog keeps its own
 * OptionIni object and key, given at construction. Cancel closes without writing anything. On a
 * workstation that is not a client of a remote server, the server box is fixed to "(local)" and
 * disabled.
 */
#include "TfrmSetDataBase.h"

#include "DatabaseSettings.h"
#include "DesCipher.h"
#include "ErrorGuard.h"
#include "Named.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {
// The one file name for the reads in FormShow and the write in btnOkClick.
const QString optionFile = QStringLiteral("Option.ini");
} // namespace

TfrmSetDataBase::TfrmSetDataBase(const OptionIni& ini, QString cipherKey, QWidget* parent)
    : TModalForm(parent), m_ini(ini), m_cipherKey(std::move(cipherKey)) {
    setObjectName(QStringLiteral("frmSetDataBase"));
    setWindowTitle(QStringLiteral("设置数据库"));
    edtServerIp = Named(new QLineEdit, "edtServerIp");
    edtDatabaseName = Named(new QLineEdit, "edtDatabaseName");
    edtLogin = Named(new QLineEdit, "edtLogin");
    edtPassword = Named(new QLineEdit, "edtPassword");
    // Hides the plain password that FormShow puts into the box after decrypting it.
    edtPassword->setEchoMode(QLineEdit::Password);
    btnOk = Named(new QPushButton(QStringLiteral("确定(&O)")), "btnOk");
    btnCancel = Named(new QPushButton(QStringLiteral("取消(&C)")), "btnCancel");

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("服务器IP："), edtServerIp);
    form->addRow(QStringLiteral("数据库："), edtDatabaseName);
    form->addRow(QStringLiteral("登录名："), edtLogin);
    form->addRow(QStringLiteral("密码："), edtPassword);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, Guarded([this] { btnOkClick(); }));
    // Cancel writes nothing.
    connect(btnCancel, &QPushButton::clicked, this, [this] { close(); });
}

void TfrmSetDataBase::FormShow() {
    DatabaseSettings s = DatabaseSettings::read(m_ini);
    edtServerIp->setText(s.SqlServerIp);
    edtDatabaseName->setText(s.Database);
    edtLogin->setText(s.LoginName);
    // PassWrod is stored as hex cipher text. The box shows the plain text so the operator edits it
    // directly, and btnOkClick encrypts it again before writing.
    edtPassword->setText(DesDecryptHex(s.PassWrod, m_cipherKey));
    // Only a client of a server elsewhere edits the server; any other workstation uses its own.
    const bool client = m_ini.ReadOptionIni(optionFile, QStringLiteral("Login"),
                                            QStringLiteral("local")) == QLatin1String("0") &&
                        m_ini.ReadOptionIni(optionFile, QStringLiteral("Login"),
                                            QStringLiteral("Service")) == QLatin1String("1");
    // Example: Login local=0 with Service=1 keeps the saved server editable. local=1, or
    // Service=0, shows "(local)" greyed out. A disabled box still gives its text, so OK then
    // writes "(local)" as SqlServerIp.
    if (!client) {
        edtServerIp->setText(QStringLiteral("(local)"));
        edtServerIp->setEnabled(false);
    }
}

void TfrmSetDataBase::btnOkClick() {
    // The password is encrypted before anything is written, so a cipher failure leaves every one
    // of the four keys as it was.
    std::optional<QString> password = DesEncryptHex(edtPassword->text(), m_cipherKey);
    if (!password) {
        return; // the cipher has shown why; nothing is written
    }
    const QString section = QStringLiteral("DATABASE");
    // All four or none: a value the file cannot hold leaves the section as it was.
    m_ini.WriteOptionIniValues(optionFile,
                               {{section, QStringLiteral("SqlServerIp"), edtServerIp->text()},
                                {section, QStringLiteral("Database"), edtDatabaseName->text()},
                                {section, QStringLiteral("LoginName"), edtLogin->text()},
                                {section, QStringLiteral("PassWrod"), *password}});
    MessageBox(QStringLiteral("设置成功!"), QStringLiteral("提示"), MessageIcon::Warning);
    close();
}
