#include "window/VelmoraMain.h"

#include "ui_VelmoraMain.h"

#include "dialogs/MsgDialogs.h"
#include "settings/SettingsSchema.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

// The rules of the restriction boxes and of the password fields: which box
// excludes which, and what the window tells of a password as it is typed.

namespace {

// What the RC4 key lengths (40 and 128 Bit) take of a password.
constexpr int Rc4PasswordChars = 32;

} // namespace

// ---- restriction boxes -------------------------------------------------------

void TfrmVelmora::cbLimitsClick() {
    const bool none = !FUi->cbEncrypt->isChecked() && !FUi->cbLowPrint->isChecked() &&
                      !FUi->cbNoPrint->isChecked() && !FUi->cbNoExtract->isChecked() &&
                      !FUi->cbNoEdit->isChecked() && !FUi->cbNoFill->isChecked();
    FUi->cbNoLimit->setChecked(none);
}

void TfrmVelmora::cbNoLimitClick() {
    if (FUi->cbNoLimit->isChecked()) {
        for (QCheckBox* box : {FUi->cbEncrypt, FUi->cbLowPrint, FUi->cbNoPrint, FUi->cbNoExtract,
                               FUi->cbNoEdit, FUi->cbNoFill})
            box->setChecked(false);
    }
    cbLimitsClick();
}

void TfrmVelmora::cbNoPrintClick() {
    if (FUi->cbNoPrint->isChecked())
        FUi->cbLowPrint->setChecked(false);
    cbLimitsClick();
}

void TfrmVelmora::cbLowPrintClick() {
    if (FUi->cbLowPrint->isChecked())
        FUi->cbNoPrint->setChecked(false);
    cbLimitsClick();
}

// ---- password fields ---------------------------------------------------------

void TfrmVelmora::edtPwdAgainExit() {
    if (FUi->edtPassword->text() == FUi->edtPwdAgain->text()) {
        WarnOfPasswordLimits();
        return;
    }
    ErrorMessage(QStringLiteral("Die Eingaben für das Passwort stimmen nicht überein!"));
    FUi->edtPassword->clear();
    FUi->edtPassword->setFocus();
    FUi->edtPwdAgain->clear();
    FocusPasswordLater();
}

void TfrmVelmora::WarnOfPasswordLimits() {
    // Once per entry: leaving the field again with the same password is no
    // new entry. The password stays as typed either way.
    const QString password = FUi->edtPassword->text();
    if (password.isEmpty() || FPasswordLimitsTold)
        return;
    FPasswordLimitsTold = true;
    const auto warn = [](const QString& Text) {
        MessageDialogAt(QString(), Text, mtWarning, mbOKOnly, CenterPos, 0, dmActiveForm);
    };
    if (!StoredPasswordKeeps(Password()))
        warn(QStringLiteral("Dieses Kennwort kann in der Einstellungsdatei nicht unverändert "
                            "gespeichert werden und wird beim nächsten Start anders gelesen."));
    // RC4 keys (R 2 and 3) are made from the first 32 bytes of the password.
    if (KeyLength() != QLatin1String(Aes256KeyLength) && password.size() > Rc4PasswordChars)
        warn(QStringLiteral("Bei 40 und 128 Bit zählen nur die ersten 32 Zeichen des Kennworts."));
}

void TfrmVelmora::FocusPasswordLater() {
    // The exit may come from a page change or a click that sets the focus
    // elsewhere after this handler; the password field wins afterwards.
    QTimer::singleShot(0, this, [this] {
        FUi->PageControl->setCurrentWidget(FUi->TabSheet2);
        FUi->edtPassword->setFocus(Qt::OtherFocusReason);
    });
}
