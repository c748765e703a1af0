/*
 * Takes an update check from its trigger to the window that tells the result. checkNow() sets the
 * view busy and starts the fetch; fetched() reads the answer, shows at most one window and ends
 * the busy state. firstShow() joins the same path when the schedule says so, and origin_ remembers
 * who asked, so an automatic check keeps quiet about a failed network.
 */
#include "UpdateController.h"

#include "Settings.h"
#include "UpdateFile.h"
#include "UpdateSchedule.h"

namespace brindle {

UpdateController::UpdateController(Settings& settings, UpdateView& view, const QString& site, QObject* parent)
    : QObject(parent), settings_(settings), view_(view), site_(site), fetch_(this)
{
    connect(&fetch_, &TextFetch::finished, this, &UpdateController::fetched);
}

void UpdateController::checkNow(Origin origin)
{
    if (checking())
        return;
    origin_ = origin;
    view_.setChecking(true);
    if (!fetch_.start(updateFileAddress())) {
        // A site setting that is not an http(s) address: as if the network failed.
        TextFetch::Result failed;
        failed.error = QStringLiteral("not a web address");
        // A refused start() sends no signal, so without this call the view would stay busy.
        fetched(failed);
    }
}

void UpdateController::firstShow(bool automaticOn, int frequencyIndex, const std::string& today)
{
    // Worked out even when automatic checks are off, so the schedule still counts the day; testing
    // automaticOn first would skip that.
    const bool due =
        update::scheduleDue(settings_, today.empty() ? update::todayText() : today, update::periodDays(frequencyIndex));
    if (due && automaticOn)
        checkNow(Origin::Automatic);
}

void UpdateController::fetched(const TextFetch::Result& result)
{
    // The fetch is already idle while a modal window runs its event loop, so this flag alone keeps
    // checking() true.
    showing_ = true;
    switch (result.status) {
    case TextFetch::Status::Failed:
        if (origin_ == Origin::ByHand)
            view_.showNetworkFailed();
        break;
    case TextFetch::Status::ServerError:
        view_.showServerUnavailable();
        break;
    case TextFetch::Status::Ok: {
        const update::UpdateVerdict verdict =
            update::readUpdateFile(std::string_view(result.body.constData(), size_t(result.body.size())));
        switch (verdict.kind) {
        case update::UpdateVerdict::Kind::NewVersion:
            view_.showNewVersion(QString::fromUtf8(verdict.announcement));
            break;
        case update::UpdateVerdict::Kind::NoNewVersion:
            if (view_.mainWindowShowing())
                view_.showNoNewVersion();
            break;
        case update::UpdateVerdict::Kind::Unreadable:
            view_.showServerUnavailable();
            break;
        case update::UpdateVerdict::Kind::Nothing:
            break;
        }
        break;
    }
    }
    showing_ = false;
    // Both flags are down before the signal, so a slot may start the next check.
    view_.setChecking(false);
    emit checkFinished();
}

} // namespace brindle
