// The window from the keyboard and for screen readers: every control one can act on is named,
// the image buttons are reached with Tab and pressed with Space or Enter, the shortcuts work.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QMenu>

#include <optional>
#include <set>

#include "MainWindowTest.h"
#include "DownloadFeature.h"
#include "TBrindle.h"
#include "EditingFeature.h"
#include "PlayerFeature.h"
#include "TForm_option.h"

using namespace brindle;
using namespace mwtest;

namespace {

bool interactive(QAccessible::Role r)
{
    switch (r) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::List:
        return true;
    default:
        return false;
    }
}

// Every control of the window's accessible tree a user can act on that has no name, by object
// name (or class) and role.
void unnamed(QAccessibleInterface* node, std::vector<std::string>& out, int depth = 0)
{
    if (!node || depth > 40)
        return;
    QObject* self = node->object();
    // A combo box's pop-up list is read as part of the box.
    const bool comboList = self && self->parent() &&
        (qobject_cast<QComboBox*>(self->parent()) || self->parent()->inherits("QComboBoxPrivateContainer"));
    if (interactive(node->role()) && !comboList && node->text(QAccessible::Name).trimmed().isEmpty()) {
        QObject* o = node->object();
        out.push_back(
            (o ? (o->objectName().isEmpty() ? std::string(o->metaObject()->className()) : o->objectName().toStdString())
               : std::string("?")) +
            " role " + std::to_string(int(node->role())));
    }
    for (int i = 0; i < node->childCount(); ++i)
        unnamed(node->child(i), out, depth + 1);
}

} // namespace

TEST(Accessibility, EveryControlOfTheMainWindowAndItsDialogsIsNamed)
{
    AppUser user;
    ProgramFolderScope folder;
    TBrindle w;
    ASSERT_EQ(w.create(), StartupFailure::None);
    w.show();
    // Every small window the main window makes as it is needed.
    w.createWaitWindow();
    w.createSettingsDialog();
    w.createNamePrompt();
    w.createOptionsDialog();
    w.createAboutWindow();
    w.createHelpCenter();
    w.createSourceInformation();
    w.createMessageDialog();
    ASSERT_TRUE(w.downloads());
    w.downloads()->linkWindow();
    w.downloads()->downloadsWindow();
    // Its start-up check wants the effects' data, which the test folder need not have.
    w.createEditor();
    ASSERT_TRUE(w.editing() && w.editing()->window());
    ASSERT_TRUE(w.player() && w.player()->window());
    int windows = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu*>(top) || top->windowType() == Qt::ToolTip)
            continue;
        ++windows;
        std::vector<std::string> missing;
        unnamed(QAccessible::queryAccessibleInterface(top), missing);
        EXPECT_TRUE(missing.empty()) << top->metaObject()->className() << " " << top->objectName().toStdString() << ": "
                                     << ::testing::PrintToString(missing);
    }
    EXPECT_GE(windows, 14);
}

TEST(Keyboard, ShortcutsTabAndEscapeWorkTheMainWindow)
{
    AppUser user;
    ProgramFolderScope folder;
    TBrindle w;
    ASSERT_EQ(w.create(), StartupFailure::None);
    int chooserCalls = 0;
    w.setFileChooser([&]() -> std::optional<std::vector<std::string>> {
        ++chooserCalls;
        return std::nullopt;
    });
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(w.addVideoButton()->toolTip(), "Add Video (Ctrl+O)");
    EXPECT_EQ(w.runButton()->toolTip(), "Convert (Ctrl+Return)");
    EXPECT_TRUE(w.topButton(TBrindle::Option)->toolTip().endsWith("(Ctrl+,)"));

    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(chooserCalls, 1);

    // Tab walks the window's commands; Space on the focused one presses it.
    std::set<QWidget*> reached;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    for (QWidget* b : {static_cast<QWidget*>(w.addVideoButton()), static_cast<QWidget*>(w.addDvdButton()),
                       static_cast<QWidget*>(w.formatButton()), static_cast<QWidget*>(w.settingsButton())})
        EXPECT_TRUE(reached.count(b)) << b->objectName().toStdString();
    w.addVideoButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.addVideoButton(), Qt::Key_Space);
    EXPECT_EQ(chooserCalls, 2);

    // Delete takes the current task.
    w.tasks().append(fileTask("one"));
    w.tasks().append(fileTask("two"));
    w.tasks().setCurrentIndex(1);
    w.hideEmptyListPicture();
    w.repaintTasks();
    w.listView()->setFocus();
    QTest::keyClick(w.listView(), Qt::Key_Delete);
    ASSERT_EQ(w.tasks().count(), 1);
    EXPECT_EQ(w.tasks().at(0).OutputBase, "one");

    // Ctrl+, opens the options, and Esc closes them.
    bool shown = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000));
        QWidget* dialog = QApplication::activeModalWidget();
        shown = dialog == w.optionsDialog();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::keyClick(&w, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(shown);
    ASSERT_TRUE(w.optionsDialog());
    EXPECT_FALSE(w.optionsDialog()->isVisible());
}
