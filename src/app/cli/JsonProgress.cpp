#include "JsonProgress.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

#include "Runner.h"

namespace brindle::cli {

namespace {

QJsonValue textOrNull(const std::string& s) { return s.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(s)); }

} // namespace

std::string jsonLine(const TaskReport& r)
{
    QJsonObject o;
    o["task"] = r.task;
    o["input"] = QString::fromStdString(r.input);
    o["state"] = QString::fromStdString(r.state);
    o["percent"] = r.percent;
    o["speed"] = r.speed < 0 ? QJsonValue() : QJsonValue(std::round(r.speed * 100) / 100);
    o["remaining"] = r.remaining < 0 ? QJsonValue() : QJsonValue(static_cast<qint64>(r.remaining));
    o["output"] = textOrNull(r.output);
    o["warning"] = textOrNull(r.warning);
    o["error"] = textOrNull(r.error);
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

TaskReport JsonProgress::reportOf(const TDVDItem& t, int index, bool batchOver)
{
    TaskReport r;
    r.task = index + 1;
    r.input = t.SourcePath;
    r.percent = std::clamp(t.Progress, 0, 100);
    if (std::string out = outputOf_ ? outputOf_(t) : std::string(); !out.empty())
        outputs_[&t] = out;
    if (auto it = outputs_.find(&t); it != outputs_.end())
        r.output = it->second;
    const auto error = errors_.find(&t);
    if (t.Converted) {
        r.state = "done";
        r.percent = 100;
        r.warning = t.StatusText; // a short source, a hardware encoder that gave way
    } else if (error != errors_.end() || !t.Ticked) {
        r.state = "failed";
        r.error = error != errors_.end() ? error->second : std::string("refused");
    } else if (batchOver) {
        r.state = "stopped";
    } else if (t.StatusText == conversion::PausedText) {
        r.state = "paused";
    } else {
        r.state = t.Progress > 0 || t.DoneTime > 0 ? "converting" : "waiting";
    }
    if (r.state == "failed" || r.state == "stopped")
        r.output.clear(); // nothing is left there
    if (r.state == "converting" && t.Elapsed > 0 && t.DoneTime > 0) {
        r.speed = static_cast<double>(t.DoneTime) / static_cast<double>(t.Elapsed);
        r.remaining =
            static_cast<int64_t>(std::llround(static_cast<double>(std::max<int64_t>(t.TotalTime - t.DoneTime, 0)) /
                                              static_cast<double>(t.DoneTime) * static_cast<double>(t.Elapsed) / 1e6));
    }
    return r;
}

void JsonProgress::update(const TaskList& tasks, bool batchOver)
{
    const auto& all = tasks.tasks();
    for (size_t i = 0; i < all.size(); ++i) {
        const TDVDItem& t = *all[i];
        const TaskReport r = reportOf(t, static_cast<int>(i), batchOver);
        // The speed and time left alone change every second: a line for each percent is enough.
        if (const auto it = last_.find(&t); it != last_.end() && it->second.state == r.state &&
            it->second.percent == r.percent && it->second.output == r.output && it->second.warning == r.warning &&
            it->second.error == r.error)
            continue;
        last_[&t] = r;
        out_ << jsonLine(r) << "\n";
    }
    out_.flush();
}

} // namespace brindle::cli
