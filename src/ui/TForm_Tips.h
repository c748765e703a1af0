#pragma once
#include <optional>

#include <QString>
#include <QStringList>

#include "SkinWindow.h"

class QCheckBox;
class QPlainTextEdit;

namespace brindle {

class TVelButton;

// The message dialog that carries every message and yes/no question of the program.
// Modes: 0 = OK only; 1 = OK and Cancel; 2 = OK and Cancel with the check box
// "I would like to delete source video file.", whose state is kept between shows.
// Created once at start and kept; user-interface thread only.
class TForm_Tips : public TSkinWindow {
    Q_OBJECT
public:
    enum class Result { None, Confirmed, Declined };

    struct Answer {
        bool confirmed = false; // OK; Cancel and the close button decline
        bool deleteSource = false; // the check box, meaningful in mode 2
    };

    // Where the buttons go in a mode; none for a mode that leaves the layout as it was.
    struct Layout {
        bool okVisible = true;
        int okX = 270;
        bool cancelVisible = false;
        int cancelX = 306;
        bool checkVisible = false;
    };
    static std::optional<Layout> LayoutForMode(int mode);

    // One line per piece before each carriage return, then the rest after the last one, so
    // "a\rb" gives "a","b" and "a\r" gives "a","".
    static QStringList SplitLines(const QString& text);

    static constexpr const char* DeleteSourceText = "I would like to delete source video file.";
    // The dialog's own size, its smallest; a longer text grows it up to the screen.
    static constexpr int MinWidth = 400;
    static constexpr int MinHeight = 200;

    explicit TForm_Tips(QWidget* parent = nullptr);

    int Mode() const { return mode_; }
    void SetMode(int mode) { mode_ = mode; }
    // The message is the dialog's window text.
    QString Text() const { return windowTitle(); }
    void SetText(const QString& text) { setWindowTitle(text); }

    // Sets the text and the mode, shows the dialog modally centred on its parent window and
    // returns the answer with the check box state.
    Answer ShowMessage(const QString& text, int mode);

    // Closes the dialog while it waits for an answer, as declined: the question no longer applies.
    void Withdraw();

    Result LastResult() const { return result_; }
    bool DeleteSourceChecked() const;
    void SetDeleteSourceChecked(bool on);

    // The parts, for callers that lay out or test the dialog.
    TVelButton* OkButton() const { return ok_; }
    TVelButton* CancelButton() const { return cancel_; }
    TVelButton* CloseButton() const { return close_; }
    QCheckBox* CheckBox() const { return check_; }
    QPlainTextEdit* TextArea() const { return text_; }
    // The lines the text area shows.
    QStringList ShownLines() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Escape declines, like the close button.
    void reject() override;

private:
    void applyMode();
    void fillText();
    // Grows the dialog (never below its own size) so the text fits, wrapped at word boundaries.
    void fitToText();
    int shift() const { return width() - MinWidth; }
    void finish(Result result);

    int mode_ = 0;
    Result result_ = Result::None;
    TVelButton* ok_ = nullptr;
    TVelButton* cancel_ = nullptr;
    TVelButton* close_ = nullptr;
    QCheckBox* check_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QPixmap picture_; // the background for the dialog's own size
};

} // namespace brindle
