// Renders the profile parts of the main window and the settings dialog to PNGs, to look at them
// without a desktop:
//   brindle_profiles_preview <out folder> <program folder>
// The program folder needs "format.dat" and the rendered artwork.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>

#include "ProfileChooser.h"
#include "ProfileList.h"
#include "ProgramFolder.h"
#include "Settings.h"
#include "SkinWindow.h"
#include "TForm_Set.h"
#include "TVelButton.h"
#include "TaskList.h"

namespace {

// A stand-in for the main window: its background picture and the two buttons.
class Window : public QWidget {
public:
    Window()
    {
        // The fixed size keeps the pictures the same from run to run and matches the absolute
        // positions given to the buttons in main.
        setFixedSize(950, 599);
        background_ = brindle::skinPicture("main_bg.png");
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // A missing background picture gives a plain dark fill, so the preview still renders.
        if (background_.isNull())
            p.fillRect(rect(), QColor(21, 22, 26));
        else
            p.drawPixmap(0, 0, background_);
    }

private:
    QPixmap background_;
};

// Sends the move straight to the widget, so hover effects show without a real pointer. The
// position is in the widget's own coordinates, with no button held.
void moveOver(QWidget* w, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

} // namespace

// Sets up one sample task, then saves five pictures in turn: the main window, the picker open, the
// picker opening, and the settings dialog before and after a click on its VBR box. Returns 2 for
// missing arguments, 1 when the profiles cannot be loaded or a picture cannot be saved, else 0.
int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plugin when constructed. A
    // platform already named in the environment is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Counted after QApplication is built, because it takes its own options out of argc and argv.
    if (argc < 3) {
        fprintf(stderr, "usage: %s <out folder> <program folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // Comes before the settings, the profile list and the pictures, which all look up their files.
    brindle::setProgramFolder(argv[2]);

    brindle::Settings settings;
    brindle::ProfileList profiles;
    std::string error;
    if (!profiles.load(brindle::programFile("format.dat"), brindle::settingsFile("User.ini"), settings, &error)) {
        fprintf(stderr, "format.dat: %s\n", error.c_str());
        return 1;
    }
    brindle::TaskList tasks;
    auto task = brindle::TaskList::newTask();
    task->SourcePath = "/videos/Holiday in the hills.mp4";
    task->InWidth = 1280;
    task->InHeight = 720;
    task->Duration = 192000000;
    task->SrcVideoBitrate = 2000000;
    task->SrcAudioBitrate = 128000;
    // The task gets its profile before it joins the list, so the chooser never meets it without
    // one.
    brindle::ApplyProfile(profiles, profiles.current(), *task, false);
    tasks.append(task);
    tasks.setCurrentIndex(0);

    Window window;
    // The window is the parent and deletes both buttons, so they are not deleted here.
    auto* format = new brindle::TVelButton(&window);
    format->SetPicture(brindle::skinPicture("btn_format.png"));
    format->move(712, 98);
    auto* set = new brindle::TVelButton(&window);
    set->SetPicture(brindle::skinPicture("btn_settings.png"));
    set->move(906, 98);
    brindle::ProfileChooser chooser(&window, profiles, tasks, settings);
    chooser.SetButtons(format, set);
    brindle::TForm_Set dialog;
    chooser.SetSettingsDialog(&dialog);
    window.show();
    QApplication::processEvents();
    bool ok = window.grab().save(out + "/main_profile.png");

    brindle::ProfilePicker* picker = chooser.Picker();
    // An optional third argument picks the page; text that is no number counts as page 0 through
    // atoi.
    const int page = argc > 3 ? atoi(argv[3]) : 2;
    picker->Open();
    picker->FinishGrowing();
    if (page != picker->Pages().selected()) {
        // The press lands 30 pixels into a tab, with tabs 65 apart: page 2 gives x = 2 * 65 + 30 =
        // 160.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(page * 65 + 30, 15), QPointF(), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(picker->Menu_Canvas(), &press);
    }
    // The animation is stepped by hand, so the picture does not depend on timers or the speed of
    // the machine.
    for (int i = 0; i < 200; ++i)
        picker->AniTick();
    moveOver(picker->Menu_Canvas(), QPoint(16 + 95 + 40, 160 + 50));
    picker->AniTick();
    QApplication::processEvents();
    // The &= keeps an earlier failure but still runs the save, so one bad picture does not stop
    // the later ones.
    ok &= window.grab().save(out + "/picker.png");
    picker->HidePanel();

    // Half-way through the opening.
    picker->Open();
    for (int i = 0; i < 9; ++i)
        picker->FinishGrowing();
    for (int i = 0; i < 30; ++i)
        picker->AniTick();
    QApplication::processEvents();
    ok &= window.grab().save(out + "/picker_opening.png");
    picker->HidePanel();

    dialog.FillBoxes(task->ProfileIndex, *task);
    dialog.show();
    QApplication::processEvents();
    ok &= dialog.grab().save(out + "/settings.png");
    dialog.VBR_CHECK()->click();
    QApplication::processEvents();
    ok &= dialog.grab().save(out + "/settings_vbr.png");
    dialog.hide();
    return ok ? 0 : 1;
}
