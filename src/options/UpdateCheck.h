#pragma once
#include <memory>

#include <QObject>
#include <QString>

#include "UpdateController.h"
#include "UpdateWindows.h"

class QWidget;

namespace brindle {

class Settings;
class TForm_Tips;
class TForm_option;

// The update check as the main window composes it: the controller over the update windows,
// started by the options dialog's "Check Now" (which the top bar's "Check Update" presses) and
// by FirstShow() at the main window's first show, which runs the automatic schedule with the
// options dialog's choices. While a check runs, "Check Now" and `checkButton` are off.
// User-interface thread only; borrows the settings, the main window and the dialogs, which
// outlive it.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    UpdateCheck(Settings& settings, QWidget* mainWindow, TForm_Tips* messageDialog, TForm_option* options,
                QWidget* checkButton, const QString& site);
    ~UpdateCheck() override;

    void FirstShow();
    UpdateController& controller() { return *controller_; }
    UpdateWindows& windows() { return windows_; }

private:
    TForm_option* options_;
    UpdateWindows windows_;
    std::unique_ptr<UpdateController> controller_;
};

} // namespace brindle
