#pragma once
#include "SkinWindow.h"

class QLineEdit;

namespace brindle {

class TVelButton;

// The name prompt: an edit box with OK and Cancel. The caller puts the proposed name in the
// edit box, centres the prompt on its own window, shows it modally and reads the edit box.
// Created once at start and kept; user-interface thread only.
class TForm_saveof : public TSkinWindow {
    Q_OBJECT
public:
    enum class Result { None, OK, Cancel };

    explicit TForm_saveof(QWidget* parent = nullptr);

    QLineEdit* Edit() const { return edit_; }
    Result LastResult() const { return result_; }

    // Puts `name` in the edit box, centres on `owner` and runs modally. True for OK; the
    // typed name is then in Edit()->text().
    bool AskName(const QString& name, const QWidget* owner);

    TVelButton* OkButton() const { return ok_; }
    TVelButton* CancelButton() const { return cancel_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void activated();

    Result result_ = Result::None;
    QLineEdit* edit_ = nullptr;
    TVelButton* ok_ = nullptr;
    TVelButton* cancel_ = nullptr;
    TVelButton* close_ = nullptr;
};

} // namespace brindle
