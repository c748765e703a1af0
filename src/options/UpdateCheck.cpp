/*
 * Connects the options dialog to the update check: its CheckNow signal starts a check by hand, and
 * FirstShow() passes its choices to the controller's schedule.
 */
#include "UpdateCheck.h"

#include "TForm_option.h"
#include "TVelButton.h"

namespace brindle {

// The controller keeps a reference to windows_, so windows_ must stay declared, and thus built,
// before it.
UpdateCheck::UpdateCheck(Settings& settings, QWidget* mainWindow, TForm_Tips* messageDialog, TForm_option* options,
                         QWidget* checkButton, const QString& site)
    : options_(options), windows_(mainWindow, messageDialog, site + UpdateController::LatestVersionPath),
      controller_(std::make_unique<UpdateController>(settings, windows_, site))
{
    windows_.AddCheckButton(options->CheckNowButton());
    if (checkButton)
        windows_.AddCheckButton(checkButton);
    connect(options, &TForm_option::CheckNow, this,
            [this] { controller_->checkNow(UpdateController::Origin::ByHand); });
}

// The controller goes first: it may still hold a reply that reports to the windows.
UpdateCheck::~UpdateCheck() { controller_.reset(); }

void UpdateCheck::FirstShow() { controller_->firstShow(options_->UpdateOn(), options_->UpdateFrequencyIndex()); }

} // namespace brindle
