#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QStringList>

#include "SkinWindow.h"
#include "TDVDItem.h"

class QPlainTextEdit;

namespace brindle {

namespace engine {
class TFFDecoder;
}

class TVelButton;

// What the information window describes: a DVD title (the task's own values) or a file
// (probed again).
struct InfoSource {
    bool dvd = false;
    TaskPtr task; // the DVD title, when dvd
    std::string path; // the file, otherwise
};

// A frame rate cut (not rounded) to two decimals, in the system's number format, without
// trailing zeros: 29.97002997 -> "29.97", 25 -> "25".
QString cutFrameRateText(double fps);
// The text after `label` in an engine information text up to the next "," or the end of the
// line, looking at most 50 characters ahead; "" when the label is absent.
std::string informationValue(const std::string& information, const std::string& label);
// The lines of a DVD title.
QStringList dvdInfoLines(const TDVDItem& task);
// The lines of a file opened with `decoder` (closed again at the end); none when the file
// cannot be opened.
std::optional<QStringList> fileInfoLines(engine::TFFDecoder& decoder, const std::string& path);

// The source information window (caption "INFO"): a read-only text area with the facts of one
// source, rebuilt every time the window becomes active; a file that cannot be opened closes
// the window at once. Created once at start and kept; user-interface thread only. It probes
// with the decoder handed in (the main window's, idle while a modal window is up) or, when
// none is given, with its own.
class TForm_INFO : public TSkinWindow {
    Q_OBJECT
public:
    explicit TForm_INFO(QWidget* parent = nullptr, engine::TFFDecoder* decoder = nullptr);
    ~TForm_INFO() override;

    // Asked each time the window becomes active (so a second opening shows current values).
    void SetSourceProvider(std::function<InfoSource()> provider);
    // Shows `source` modally, centred on the parent window.
    int ShowFor(const InfoSource& source);

    // Clears the text area and fills it from the source; false when the file cannot be opened.
    bool Rebuild();
    QStringList Lines() const;

    QPlainTextEdit* TextArea() const { return text_; }
    TVelButton* CloseButton() const { return close_; }
    TVelButton* CloseButton2() const { return close2_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void activated();

    engine::TFFDecoder* decoder_ = nullptr;
    std::unique_ptr<engine::TFFDecoder> ownDecoder_;
    std::function<InfoSource()> provider_;
    InfoSource fixed_;
    bool builtThisShow_ = false; // the show built the lines; its own activation need not again
    QPlainTextEdit* text_ = nullptr;
    TVelButton* close_ = nullptr;
    TVelButton* close2_ = nullptr;
};

} // namespace brindle
