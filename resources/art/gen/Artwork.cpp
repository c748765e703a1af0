/*
 * Holds a table of the program's pictures and animations, each entry joining a file name, a size
 * and a purpose to a function that draws it, so nothing is drawn until an entry is asked to.
 * renderAll walks the table, checks each picture against its listed size and writes PNG and GIF
 * files below a folder. Profile pictures take a separate path: readCatalogue collects the profiles
 * from a text file and renderProfiles writes a tile and a large picture for each. contactSheet and
 * mainWindowPreview compose the same drawings into one image and leave the saving to their caller.
 */
#include "Artwork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include "Draw.h"
#include "Gif.h"
#include "Pieces.h"

namespace brindle::art {

using namespace pieces;

namespace {

// The size given here is a promise about what draw returns: renderAll compares the two and stops
// on a difference, so change the number and the drawing function together.
Picture pic(const QString& file, int w, int h, const QString& purpose, std::function<QImage()> draw)
{
    return Picture{file, QSize(w, h), purpose, std::move(draw)};
}

// The order of the entries is the order in which renderAll writes and contactSheet lays out.
// Button frames lie side by side in one picture, and frameOf takes a quarter of the width as one
// frame, so such widths must divide by four: btn_add_video.png is 552 wide for frames of 138.
std::vector<Picture> makePictures()
{
    std::vector<Picture> v;
    // The folder is part of the stored name. findPicture compares whole names, so a caller asks
    // for "Skin/remove.png", not "remove.png".
    const QString s = QStringLiteral("Skin/");
    // Main window and task list.
    v.push_back(pic(s + "main_bg.png", 950, 599, "main window background (layout in README)", mainBackground));
    v.push_back(pic(s + "list_empty.png", 695, 477, "LOGO_IMAGE, the empty-list picture at (0,72)", emptyList));
    v.push_back(pic(s + "row_normal.png", 654, 110, "task row background", [] { return row(RowKind::Normal); }));
    v.push_back(pic(s + "row_current.png", 654, 110, "task row background, current task",
                    [] { return row(RowKind::Current); }));
    v.push_back(pic(s + "row_download.png", 654, 110, "task row background, downloading task",
                    [] { return row(RowKind::Download); }));
    v.push_back(pic(s + "row_download_current.png", 654, 110, "task row background, current downloading task",
                    [] { return row(RowKind::CurrentDownload); }));
    v.push_back(pic(s + "row_mask.png", 654, 110, "row mask: grey level = opacity of the row pixel", rowMask));
    v.push_back(pic(s + "check_on.png", 16, 16, "row check box, ticked", [] { return checkBox(true); }));
    v.push_back(pic(s + "check_off.png", 16, 16, "row check box, not ticked", [] { return checkBox(false); }));
    v.push_back(pic(s + "play_overlay.png", 130, 100, "play overlay over the thumbnail", playOverlay));
    v.push_back(pic(s + "play_overlay_mask.png", 130, 100, "mask of the play overlay", playOverlayMask));
    v.push_back(pic(s + "remove.png", 17, 17, "row remove button (opaque, on the row colour)", removeButton));
    v.push_back(pic(s + "edit_strip.png", 148, 51, "edit button cells: normal, hover, pressed, edited",
                    [] { return rowToolStrip(QStringLiteral("pencil")); }));
    v.push_back(pic(s + "pause_strip.png", 148, 51, "edit button while converting: pause",
                    [] { return rowToolStrip(QStringLiteral("pause")); }));
    v.push_back(pic(s + "resume_strip.png", 148, 51, "edit button while paused: resume",
                    [] { return rowToolStrip(QStringLiteral("play")); }));
    v.push_back(pic(s + "done_strip.png", 148, 51, "done mark (cell 0) over the edit button", doneStrip));
    v.push_back(pic(s + "icon_audio.png", 18, 18, "audio stream icon at (141,80) of a row",
                    [] { return rowIcon(QStringLiteral("speaker")); }));
    v.push_back(pic(s + "icon_subtitle.png", 18, 18, "subtitle stream icon at (283,80) of a row",
                    [] { return rowIcon(QStringLiteral("subtitles")); }));
    v.push_back(
        pic(s + "progress_convert.png", 10, 52, "conversion progress, stretched over the row", progressConvert));
    v.push_back(
        pic(s + "progress_download.png", 17, 25, "download progress, stretched into the row's bar", progressDownload));
    v.push_back(pic(s + "thumb_music.png", 130, 100, "thumbnail of a source without video", musicThumb));
    v.push_back(pic(s + "thumb_dvd.png", 130, 100, "thumbnail of a DVD title before its probe", dvdThumb));
    v.push_back(pic(s + "dl_row.png", 648, 85, "downloads window row", [] { return downloadsRow(false); }));
    v.push_back(
        pic(s + "dl_row_selected.png", 648, 85, "downloads window row, selected", [] { return downloadsRow(true); }));
    v.push_back(pic(s + "status_bar.png", 345, 21, "link window status strip, empty", [] {
        QImage img = canvas(345, 21);
        QPainter p(&img);
        prepare(p);
        roundRect(p, QRectF(0, 0, 345, 21), 5, QBrush(ink::field), ink::line);
        return img;
    }));
    // One pixel of width is enough because the gradient runs only downwards; stretching it
    // sideways changes nothing.
    v.push_back(pic(s + "status_fill.png", 1, 18, "link window status strip fill, stretched", [] {
        QImage img = canvas(1, 18);
        QPainter p(&img);
        p.fillRect(img.rect(), vertical(QRectF(0, 0, 1, 18), QColor(255, 196, 96), QColor(230, 140, 20)));
        return img;
    }));

    // Top bar (26 x 20 frames).
    struct Top {
        const char* file;
        const char* icon;
        const char* hint;
        // Handed to topBarStrip with the icon; of the buttons below, only the exit button sets it.
        bool danger;
    };
    const Top tops[] = {
        {"top_facebook", "people", "\"Facebook\"", false},    {"top_twitter", "chat", "\"Twitter\"", false},
        {"top_update", "refresh", "\"Check Update\"", false}, {"top_option", "sliders", "\"Option\"", false},
        {"top_help", "help", "\"Help Center\"", false},       {"top_menu", "menu", "\"Menu\"", false},
        {"top_min", "minimize", "\"Minimize\"", false},       {"top_exit", "close", "\"Exit\"", true}};
    for (const Top& t : tops) {
        // The icon name and the flag are copied for the lambda, which runs long after this
        // function has returned. Capturing t by reference would leave it pointing into the local
        // array tops.
        const QString iconName = QString::fromLatin1(t.icon);
        const bool danger = t.danger;
        v.push_back(pic(s + t.file + ".png", 104, 20,
                        QStringLiteral("top bar button %1").arg(QString::fromLatin1(t.hint)),
                        [iconName, danger] { return topBarStrip(iconName, danger); }));
    }

    // Source row (44 high).
    v.push_back(pic(s + "btn_add_video.png", 552, 44, "ADD_VIDEO",
                    [] { return sourceButton("film-plus", QStringLiteral("Add Video"), 138, 7, 7, 7, 7); }));
    // A frame is 159 wide. The preview puts this button at x 160, so it ends at 319, exactly where
    // its arrow button is placed; a new width here means moving the arrow too.
    v.push_back(pic(s + "btn_download_video.png", 636, 44, "DOWNLOAD_VIDEO (its arrow button sits at its right)",
                    [] { return sourceButton("download", QStringLiteral("Download Video"), 159, 7, 0, 0, 7); }));
    v.push_back(pic(s + "btn_add_dvd.png", 592, 44, "ADD_DVD (its arrow button sits at its right)",
                    [] { return sourceButton("disc", QStringLiteral("Add DVD"), 148, 7, 0, 0, 7); }));
    v.push_back(
        pic(s + "btn_arrow.png", 72, 44, "videofile_button and select_Button", [] { return arrowButton(18, 44); }));
    v.push_back(pic(s + "btn_clear.png", 400, 44, "Clear_button",
                    [] { return sourceButton("trash", QStringLiteral("Clear"), 100, 7, 7, 7, 7); }));

    // Right column and bottom band.
    v.push_back(pic(s + "btn_format.png", 760, 34, "FORMAT_BUTTON (caption: MYText)", formatButton));
    v.push_back(pic(s + "btn_settings.png", 136, 34, "Set_button", [] { return squareIconButton("sliders", 34); }));
    v.push_back(pic(s + "btn_convert.png", 904, 54, "run_button",
                    [] { return bigButton("arrow-right", QStringLiteral("Convert"), false); }));
    v.push_back(pic(s + "btn_stop.png", 904, 54, "cancel_button",
                    [] { return bigButton("stop", QStringLiteral("Stop"), true); }));
    v.push_back(pic(s + "switch.png", 160, 22, "on/off switch for a TVelButton_trun (down = on), e.g. Join_check",
                    switchStrip));
    v.push_back(pic(s + "btn_browse.png", 84, 21, "browse output folder", browseButton));
    v.push_back(pic(s + "btn_open_folder.png", 356, 22, "open output folder", openFolderButton));
    // This picture has two states of 622 pixels and not four frames, so frameOf would cut it in
    // the wrong places. The preview copies its piece directly from x 0.
    v.push_back(
        pic(s + "profile_bak.png", 1244, 21, "profile_bak: profile bar at x 0, under the mouse at x 622", profileBak));
    v.push_back(pic(s + "category_icons.png", 224, 16, "ROOTPRO: the 14 category icons, index = CategoryId",
                    categoryIconStrip));
    // The number is padded to two digits, giving category_00.png to category_13.png. i is captured
    // by value, since each picture is drawn after the loop has ended.
    for (int i = 0; i < 14; ++i)
        v.push_back(pic(s + QStringLiteral("category_%1.png").arg(i, 2, 10, QChar('0')), 16, 16,
                        QStringLiteral("category icon %1 alone").arg(i), [i] { return categoryIcon(i); }));

    // Scroll bars.
    v.push_back(pic(s + "scroll_up.png", 68, 17, "Picture_Button1", [] { return scrollArrow(true); }));
    v.push_back(pic(s + "scroll_down.png", 68, 17, "Picture_Button2", [] { return scrollArrow(false); }));
    // The track is the bar's height less an arrow of 17 at each end: 477 - 34 = 443. The downloads
    // bar below follows the same sum, 474 - 34 = 440.
    v.push_back(pic(s + "scroll_track.png", 68, 443, "Picture_Space of the 17 x 477 task list bar",
                    [] { return scrollTrack(443); }));
    v.push_back(pic(s + "scroll_track_440.png", 68, 440, "Picture_Space of the 17 x 474 downloads bar",
                    [] { return scrollTrack(440); }));
    // The 25 rows are cut apart when the bar is composed: rows 0 to 4 are the top cap, 5 to 9 the
    // bottom cap, 10 to 14 the body that gets stretched, and 15 to 24 the grip. mainWindowPreview
    // depends on these offsets.
    v.push_back(pic(s + "scroll_thumb.png", 68, 25, "Picture_Bar: caps, body and grip rows", scrollThumb));

    // Small windows.
    v.push_back(pic(s + "btn_close.png", 152, 17, "close button of every small window", closeButton));
    v.push_back(pic(s + "btn_ok.png", 328, 25, "OK", [] { return dialogButton(QStringLiteral("OK"), true); }));
    v.push_back(
        pic(s + "btn_cancel.png", 328, 25, "Cancel", [] { return dialogButton(QStringLiteral("Cancel"), false); }));
    v.push_back(
        pic(s + "btn_blank.png", 328, 25, "dialog button without text", [] { return dialogButton(QString(), false); }));
    v.push_back(pic(s + "btn_blank_primary.png", 328, 25, "main dialog button without text",
                    [] { return dialogButton(QString(), true); }));
    v.push_back(pic(s + "btn_page.png", 456, 26, "options page button (down = current page)",
                    [] { return pageButton(QString()); }));
    v.push_back(
        pic(s + "check_dark_on.png", 16, 16, "check box on dark windows, ticked", [] { return darkCheck(true); }));
    v.push_back(pic(s + "check_dark_off.png", 16, 16, "check box on dark windows", [] { return darkCheck(false); }));
    v.push_back(pic(s + "combo_arrow.png", 10, 6, "drop-down arrow of a choice box", [] { return comboArrow(true); }));
    v.push_back(pic(s + "combo_arrow_disabled.png", 10, 6, "drop-down arrow of a disabled choice box",
                    [] { return comboArrow(false); }));
    v.push_back(
        pic(s + "radio_dark_on.png", 16, 16, "option button on dark windows, chosen", [] { return darkRadio(true); }));
    v.push_back(
        pic(s + "radio_dark_off.png", 16, 16, "option button on dark windows", [] { return darkRadio(false); }));
    struct Dialog {
        const char* file;
        int w, h;
        const char* title;
        const char* purpose;
    };
    const Dialog dialogs[] = {
        {"dlg_message", 400, 200, "Quillmoor Brindle", "TForm_Tips"},
        {"dlg_wait", 352, 92, "Please wait", "TForm_wait (Load.gif at (11,54))"},
        {"dlg_name", 400, 180, "Profile Name", "TForm_saveof"},
        {"dlg_help", 700, 450, "Help Center", "TForm_help"},
        {"dlg_info", 350, 300, "Source Information", "source information window"},
        {"dlg_loaddvd", 352, 151, "Load DVD", "TForm_loaddvd"},
        {"dlg_dvdprogress", 352, 151, "Loading DVD", "TForm_loaddvdprogress (LoadDVD.gif)"},
        {"dlg_setting", 650, 450, "Setting", "TForm_Set"},
        {"dlg_link", 600, 400, "Download Video", "TForm_download"},
        {"dlg_downloads", 680, 499, "Downloaded Videos", "downloads window"},
        {"dlg_editor", 840, 535, "Edit", "TForm_edit"},
        {"dlg_options", 500, 400, "Options", "options dialog"},
        {"dlg_havenew", 500, 236, "New Version", "TForm_havenew"},
        {"dlg_nonew", 500, 236, "Check Update", "TForm_nonew"},
    };
    for (const Dialog& d : dialogs) {
        // Width, height and title are copied out of the entry because the lambda outlives the
        // local array dialogs.
        const int w = d.w, h = d.h;
        const QString title = QString::fromLatin1(d.title);
        v.push_back(pic(s + d.file + ".png", w, h,
                        QStringLiteral("background of %1").arg(QString::fromLatin1(d.purpose)),
                        [w, h, title] { return dialogBackground(w, h, title); }));
    }
    v.push_back(pic(s + "dlg_about.png", 500, 350, "background of TForm_about (version at (424,59))", aboutBackground));
    struct Help {
        const char* icon;
        const char* label;
    };
    const Help helps[] = {
        {"film", "Convert Video"},  {"download", "Download Video"}, {"disc", "Rip DVD"},         {"play", "Play"},
        {"scissors", "Edit Video"}, {"devices", "Find Devices"},    {"ticket", "Support Ticket"}};
    // The bound is written out and must follow the length of helps. File names count from 1, so
    // entry 0 becomes help_1.png.
    for (int i = 0; i < 7; ++i) {
        const QString iconName = QString::fromLatin1(helps[i].icon);
        const QString label = QString::fromLatin1(helps[i].label);
        v.push_back(pic(s + QStringLiteral("help_%1.png").arg(i + 1), 101, 101,
                        QStringLiteral("help center tile %1").arg(i + 1),
                        [iconName, label] { return helpTile(iconName, label); }));
    }
    // Row context menu, pictures 0 to 7: Preview, Remove, Clear, Edit, Open File Location,
    // Source File Information, Copy URL, Go to Source Page.
    v.push_back(pic(s + "menu_icons.png", 128, 16, "row context menu icons 0-7, 16 x 16 each", menuIconStrip));

    // Player window.
    v.push_back(pic(s + "player_title_bg.png", 8, 21, "player title bar, stretched (Image2)", [] {
        QImage img = canvas(8, 21, QColor(17, 18, 21));
        QPainter p(&img);
        p.fillRect(QRect(0, 20, 8, 1), ink::line);
        // RGB32 has no alpha channel, so the picture is saved fully opaque.
        return img.convertToFormat(QImage::Format_RGB32);
    }));
    v.push_back(pic(s + "player_title.png", 122, 21, "player title picture (Image3)", playerTitle));
    v.push_back(pic(s + "btn_player_close.png", 96, 17, "player close (VelButton3)",
                    [] { return titleButton(QStringLiteral("close"), true); }));
    v.push_back(pic(s + "btn_player_max.png", 96, 17, "player maximise (VelButton4)",
                    [] { return titleButton(QStringLiteral("maximize"), false); }));
    v.push_back(pic(s + "btn_player_restore.png", 96, 17, "player restore (VelButton5)",
                    [] { return titleButton(QStringLiteral("restore"), false); }));
    v.push_back(
        pic(s + "player_placeholder.png", 464, 291, "player picture while stopped (Image5)", playerPlaceholder));
    v.push_back(pic(s + "player_seek_fill.png", 8, 5, "played part of the seek bar, stretched (Image1)", [] {
        QImage img = canvas(8, 5);
        QPainter p(&img);
        p.fillRect(img.rect(), vertical(QRectF(img.rect()), ink::accentHover, ink::accent));
        return img.convertToFormat(QImage::Format_RGB32);
    }));
    v.push_back(pic(s + "player_bar_bg.png", 8, 51, "player control bar, stretched (Image4)", playerBarBackground));
    v.push_back(pic(s + "player_bar_end.png", 25, 51, "right end of the control bar (Image8)", playerBarEnd));
    v.push_back(pic(s + "player_grip.png", 25, 25, "resize grip (Image9)", resizeGrip));
    // The frame size passed to transportButton has to agree with the listed width: 4 * 43 = 172
    // here, and 4 * 53 = 212 for the wider play and pause buttons.
    v.push_back(pic(s + "btn_player_stop.png", 172, 48, "stop_button",
                    [] { return transportButton(QStringLiteral("stop"), 43, 48, false); }));
    v.push_back(pic(s + "btn_player_prev.png", 172, 48, "pre_button",
                    [] { return transportButton(QStringLiteral("skip-back"), 43, 48, false); }));
    v.push_back(pic(s + "btn_player_next.png", 172, 48, "next_button",
                    [] { return transportButton(QStringLiteral("skip-forward"), 43, 48, false); }));
    v.push_back(pic(s + "btn_player_play.png", 212, 48, "play_button",
                    [] { return transportButton(QStringLiteral("play"), 53, 48, true); }));
    v.push_back(pic(s + "btn_player_pause.png", 212, 48, "pause_button",
                    [] { return transportButton(QStringLiteral("pause"), 53, 48, true); }));
    v.push_back(pic(s + "player_speaker.png", 15, 15, "speaker, click mutes (Image14)",
                    [] { return playerIcon(QStringLiteral("speaker")); }));
    v.push_back(pic(s + "player_muted.png", 15, 15, "muted speaker (Image15)",
                    [] { return playerIcon(QStringLiteral("mute")); }));
    v.push_back(pic(s + "player_volume_track.png", 58, 10, "volume track (Image11)", volumeTrack));
    v.push_back(pic(s + "player_volume_fill.png", 3, 10, "volume fill, stretched (Image13)", volumeFill));
    v.push_back(pic(s + "player_volume_knob.png", 5, 10, "volume knob (Image12)", volumeKnob));

    // Editor tool buttons, 36 x 36 frames.
    struct Tool {
        const char* file;
        const char* icon;
    };
    const Tool tools[] = {{"play", "play"},
                          {"pause", "pause"},
                          {"stop", "stop"},
                          {"prev_frame", "skip-back"},
                          {"next_frame", "skip-forward"},
                          {"flip_h", "flip-h"},
                          {"flip_v", "flip-v"},
                          {"rotate_left", "rotate-left"},
                          {"rotate_right", "rotate-right"},
                          {"snapshot", "camera"},
                          {"crop", "crop"},
                          {"reset", "undo"}};
    // The file part and the icon name differ for several tools, such as prev_frame with skip-back.
    // The file part goes into the picture's name and purpose, and the icon name goes to the
    // drawing.
    for (const Tool& t : tools) {
        const QString iconName = QString::fromLatin1(t.icon);
        v.push_back(pic(s + "btn_tool_" + t.file + ".png", 144, 36,
                        QStringLiteral("editor tool button: %1").arg(QString::fromLatin1(t.file)),
                        [iconName] { return toolButton(iconName); }));
    }

    v.push_back(pic(s + "app_icon.png", 256, 256, "window icon", [] { return appIcon(256); }));
    // Without the "Skin/" prefix this file lands directly in the output folder.
    v.push_back(pic("App_date.dat", 520, 220, "splash picture: a PNG with alpha", splash));
    return v;
}

std::vector<Animation> makeAnimations()
{
    // The fourth value reaches writeGif as delayCs. GIF counts frame delays in hundredths of a
    // second, so 4 means 40 ms a frame and 5 means 50 ms.
    return {Animation{"Load.gif", QSize(331, 10), "wait window animation (331 x 10 at (11,54))", 4, loadFrames},
            Animation{"LoadDVD.gif", QSize(331, 10), "DVD progress window animation strip", 5, loadDvdFrames}};
}

// Creates the folder that will hold the file, with any missing parents; a folder that is already
// there counts as success. It is needed because file names carry subfolders such as "Skin/", and
// neither QImage::save nor opening a file creates them.
bool ensureFolder(const QString& file, QString* error)
{
    const QString dir = QFileInfo(file).absolutePath();
    if (QDir().mkpath(dir))
        return true;
    // error may be null when the caller wants only the result.
    if (error)
        *error = QStringLiteral("cannot create %1").arg(dir);
    return false;
}

// The format is named outright because QImage::save otherwise goes by the suffix, and ".dat" tells
// it nothing. On failure the error names either the folder or the file, depending on which step
// failed.
bool savePng(const QImage& img, const QString& path, QString* error)
{
    if (!ensureFolder(path, error))
        return false;
    // App_date.dat keeps its name but is a PNG inside.
    if (img.save(path, "PNG"))
        return true;
    if (error)
        *error = QStringLiteral("cannot write %1").arg(path);
    return false;
}

} // namespace

const std::vector<Picture>& pictures()
{
    // Built on the first call and kept until the program ends, never changed afterwards. That is
    // what keeps the pointers from findPicture valid.
    static const std::vector<Picture> all = makePictures();
    return all;
}

const std::vector<Animation>& animations()
{
    static const std::vector<Animation> all = makeAnimations();
    return all;
}

// Compares whole names, case included, and returns null for an unknown one. The pointer belongs to
// the table, so the caller must not delete it.
const Picture* findPicture(const QString& file)
{
    for (const Picture& p : pictures())
        if (p.file == file)
            return &p;
    return nullptr;
}

// Stops at the first failure and leaves the files already written in place, so a false result can
// mean a partly filled folder.
bool renderAll(const QString& folder, QString* error)
{
    for (const Picture& p : pictures()) {
        const QImage img = p.draw();
        // Checked before saving, so a picture whose drawing disagrees with its entry is never
        // written. The message gives the size actually drawn.
        if (img.size() != p.size) {
            if (error)
                *error = QStringLiteral("%1 drew %2 x %3").arg(p.file).arg(img.width()).arg(img.height());
            return false;
        }
        if (!savePng(img, folder + "/" + p.file, error))
            return false;
    }
    for (const Animation& a : animations()) {
        const QString path = folder + "/" + a.file;
        // The order of the two calls matters: the folder has to exist before writeGif opens its
        // file, and a failed ensureFolder skips the drawing of the frames altogether.
        if (!ensureFolder(path, error) || !writeGif(path, a.frames(), a.delayCs, error))
            return false;
    }
    return true;
}

// The name becomes part of a file path in renderProfiles, so it may hold no slash and no "..", and
// must start with a letter, a digit or "_". With at most 64 characters, "mp4_h.264" passes, while
// ".mp4" and "a..b" are refused.
bool isPlainPictureName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.+-]{0,63}$"));
    return plain.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

// Reads profiles from header lines with exactly five quoted values: a number, the extension, a
// fallback name, the picture name and the category. The result is empty both when the file can't
// be opened and when it holds no usable header, so the caller can't tell the two apart. skipped
// may be null; otherwise it collects the refused picture names.
std::vector<ProfileArt> readCatalogue(const QString& formatDat, QStringList* skipped)
{
    std::vector<ProfileArt> out;
    QFile f(formatDat);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    QTextStream in(&f);
    // All lines are gathered first because a header needs a look at the line after it.
    QStringList lines;
    while (!in.atEnd())
        lines << in.readLine();
    QStringList seen;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString& line = lines[n];
        QStringList values;
        for (auto it = quoted.globalMatch(line); it.hasNext();)
            values << it.next().captured(1);
        // Any other count means the line is not a header; it is passed over without being reported
        // in skipped.
        if (values.size() != 5)
            continue;
        bool numberOk = false, categoryOk = false;
        // The number is only tested for being one and then dropped, which filters out lines that
        // merely happen to hold five quoted texts.
        values[0].toInt(&numberOk);
        // The range is not tested here; categoryTint clamps the value when it picks a colour.
        const int category = values[4].toInt(&categoryOk);
        if (!numberOk || !categoryOk)
            continue;
        const QString picture = values[3];
        // This test comes before the one for duplicates, so a refused name used by several headers
        // is listed in skipped once for each of them.
        if (!isPlainPictureName(picture)) {
            if (skipped)
                *skipped << picture;
            continue;
        }
        // Pictures are written under this name, so profiles sharing one would overwrite each
        // other's files. The first profile wins and gives the tint and the extension text.
        if (seen.contains(picture))
            continue;
        seen << picture;
        // The line after a header holds the profile's name between its first ">" and the next "<".
        QString name = values[2];
        // The last line of the file has no successor; such a header keeps the name from its third
        // value.
        if (n + 1 < lines.size()) {
            const QString& next = lines[n + 1];
            const qsizetype open = next.indexOf('>');
            const qsizetype close = open >= 0 ? next.indexOf('<', open + 1) : -1;
            // For "<a>MP4 Video</a>" open is 2 and close is 12, so mid(3, 9) gives "MP4 Video". A
            // missing bracket leaves close at -1 and empty text gives close == open + 1; both fail
            // the test and keep the fallback name.
            if (open >= 0 && close > open + 1)
                name = next.mid(open + 1, close - open - 1);
        }
        out.push_back(ProfileArt{picture, name, values[1], category});
    }
    return out;
}

// Drops one leading dot and turns the rest to capitals: ".mp4" becomes "MP4". An empty extension
// stays empty.
static QString extText(const QString& ext)
{
    QString e = ext.startsWith('.') ? ext.mid(1) : ext;
    return e.toUpper();
}

// One colour for each of the 14 categories. A category outside 0 to 13 is clamped instead of
// reading past the table: -1 takes the first colour and 20 the last.
static QColor categoryTint(int category)
{
    static const QColor tints[14] = {
        QColor(245, 165, 36),  QColor(154, 160, 170), QColor(245, 165, 36),  QColor(64, 200, 160), QColor(255, 120, 80),
        QColor(150, 130, 255), QColor(64, 160, 255),  QColor(200, 205, 215), QColor(90, 150, 255), QColor(120, 200, 90),
        QColor(110, 120, 140), QColor(70, 170, 230),  QColor(130, 140, 255), QColor(180, 150, 120)};
    return tints[std::clamp(category, 0, 13)];
}

// Draws the 82 x 107 tile. The coloured mark is centred across it, 13 + 56 + 13 = 82, and the
// glyph sits 12 pixels inside the mark on all sides, so moving the mark means moving the glyph
// rectangle by the same amount.
QImage profileTile(const ProfileArt& profile)
{
    QImage img = canvas(82, 107);
    QPainter p(&img);
    prepare(p);
    const QColor tint = categoryTint(profile.category);
    roundRect(p, QRectF(0, 0, 82, 107), 9,
              QBrush(vertical(QRectF(0, 0, 82, 107), QColor(255, 255, 255), QColor(232, 234, 239))),
              QColor(200, 204, 212));
    roundRect(p, QRectF(13, 10, 56, 56), 14,
              QBrush(vertical(QRectF(13, 10, 56, 56), tint.lighter(115), tint.darker(115))));
    drawIcon(p, profileGlyph(profile), QRectF(25, 22, 32, 32), Qt::white);
    // The badge line and the caption under the mark are drawn by the picker from the profile.
    return img;
}

QImage profileLarge(const ProfileArt& profile)
{
    const QColor tint = categoryTint(profile.category);
    // A plain black shape stands in for the badge and serves only as the source of its shadow. It
    // lies 8 pixels lower than the badge drawn later, 36 against 28, so the shadow shows below it.
    QImage shape = canvas(200, 230);
    {
        // The block ends the painter before shadow reads the shape.
        QPainter p(&shape);
        prepare(p);
        roundRect(p, QRectF(30, 36, 140, 140), 34, QBrush(Qt::black));
    }
    QImage img = shadow(shape, 8, QColor(0, 0, 0, 160));
    QPainter p(&img);
    prepare(p);
    const QRectF badge(30, 28, 140, 140);
    roundRect(p, badge, 34, QBrush(vertical(badge, tint.lighter(120), tint.darker(125))));
    // The highlight fades from alpha 70 at the badge's top to 0 at its centre, y 98. The rectangle
    // filled with it is the upper half and ends at the same height, so no edge shows where it
    // stops.
    QLinearGradient shine(badge.topLeft(), QPointF(badge.left(), badge.center().y()));
    shine.setColorAt(0, QColor(255, 255, 255, 70));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    roundRect(p, QRectF(badge.x(), badge.y(), badge.width(), badge.height() / 2), 34, QBrush(shine));
    drawIcon(p, profileGlyph(profile), QRectF(60, 48, 80, 80), Qt::white);
    // The dark strip behind the extension text must come after the badge and its shine, or they
    // would cover it. It spans y 136 to 158, inside the badge's lower edge at 168.
    roundRect(p, QRectF(50, 136, 100, 22), 11, QBrush(QColor(0, 0, 0, 70)));
    drawText(p, QRect(50, 136, 100, 22), extText(profile.ext), 13, Qt::white, true);
    // The caption under the badge is drawn by the program from the profile's name.
    return img;
}

// Writes two files for each profile, the tile below Skin/Tiles and the large picture below Format,
// both named after its picture. That name goes into the path unchecked, so the profiles should
// come through readCatalogue or pass isPlainPictureName first. The first failure ends the run and
// leaves the earlier files.
bool renderProfiles(const std::vector<ProfileArt>& profiles, const QString& folder, QString* error)
{
    for (const ProfileArt& prof : profiles) {
        if (!savePng(profileTile(prof), folder + "/Skin/Tiles/" + prof.picture + ".png", error) ||
            !savePng(profileLarge(prof), folder + "/Format/" + prof.picture + ".png", error))
            return false;
    }
    return true;
}

// Blends a row through its mask as the task list does: bg + (row - bg) * m / 255.
static void blendRow(QImage& target, const QImage& rowImg, const QImage& mask, QPoint at)
{
    for (int y = 0; y < rowImg.height(); ++y) {
        const int ty = at.y() + y;
        // Only rows above or below the target are skipped. Columns are not tested, so the caller
        // must keep the row's full width inside the target; the mask must be at least as large as
        // the row picture.
        if (ty < 0 || ty >= target.height())
            continue;
        for (int x = 0; x < rowImg.width(); ++x) {
            const int tx = at.x() + x;
            const QRgb b = target.pixel(tx, ty), r = rowImg.pixel(x, y), m = mask.pixel(x, y);
            // Each colour channel is weighted by the same channel of the mask. Background 100, row
            // 200 and mask 128 give 100 + 100 * 128 / 255 = 150; mask 0 keeps the background and
            // 255 gives the row's own colour.
            auto ch = [](int bg, int fg, int a) { return bg + (fg - bg) * a / 255; };
            target.setPixel(tx, ty,
                            qRgb(ch(qRed(b), qRed(r), qRed(m)), ch(qGreen(b), qGreen(r), qGreen(m)),
                                 ch(qBlue(b), qBlue(r), qBlue(m))));
        }
    }
}

// Cuts one of four equal frames out of a strip, counted from 0: the scroll thumb is 68 wide, so
// frame 1 is the 17 columns from x 17. The file must be in the table, since the result of
// findPicture is used without a test. The whole strip is drawn anew on each call.
static QImage frameOf(const QString& file, int frame)
{
    const QImage all = findPicture(file)->draw();
    const int w = all.width() / 4;
    return all.copy(w * frame, 0, w, all.height());
}

// Makes a made-up video picture for the preview, coloured from one hue. The picture is 74 high and
// centred in 100, which leaves black bars of 13 above and below like those of a wide film.
static QImage sampleVideoThumb(int hue)
{
    QImage img = canvas(130, 100, Qt::black);
    QPainter p(&img);
    prepare(p);
    const QRectF pic(0, 13, 130, 74);
    QLinearGradient sky(pic.topLeft(), pic.bottomLeft());
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 230));
    // The derived hues wrap around the colour circle, so 350 gives 20 here. The hue passed in is
    // used as it stands and must lie within 0 to 359, the range QColor::fromHsv takes.
    sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 160, 120));
    p.fillRect(pic, sky);
    QPainterPath hills;
    hills.moveTo(0, 87);
    hills.cubicTo(30, 50, 60, 70, 80, 60);
    hills.cubicTo(100, 52, 115, 62, 130, 58);
    hills.lineTo(130, 87);
    hills.closeSubpath();
    p.fillPath(hills, QColor::fromHsv((hue + 60) % 360, 120, 70));
    p.setBrush(QColor(255, 240, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(96, 34), 9, 9);
    return img;
}

// Shows the chosen entries on one sheet. prefix is a list split at commas and tested against the
// stored names, folder included; "*" picks everything, and so does an empty prefix, because every
// text starts with an empty one.
QImage contactSheet(const QString& prefix)
{
    const int width = 1500;
    const QStringList prefixes = prefix.split(',');
    auto wanted = [&](const QString& file) {
        for (const QString& pre : prefixes)
            if (pre == "*" || file.startsWith(pre))
                return true;
        return false;
    };
    std::vector<std::pair<QString, QImage>> items;
    for (const Picture& pc : pictures())
        if (wanted(pc.file))
            items.emplace_back(pc.file, pc.draw());
    for (const Animation& a : animations())
        if (wanted(a.file)) {
            // The frames are fetched once and kept, since every call draws the set again. At least
            // one frame is needed for front().
            const auto frames = a.frames();
            items.emplace_back(a.file + " (frame 0)", frames.front());
            items.emplace_back(a.file + " (middle)", frames[frames.size() / 2]);
        }
    // Flow layout; wide pictures are shown at half size.
    int x = 10, y = 10, rowH = 0;
    // Placing and painting are two passes, because the sheet's height is known only after the last
    // item has its place. places and items share their index.
    std::vector<QRect> places;
    for (auto& [name, img] : items) {
        if (img.width() > 700)
            img = img.scaled(img.size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Narrow pictures still get 120 pixels so that their captions have room, and 16 rows are
        // added above the picture for the caption.
        const int w = std::max(img.width(), 120), h = img.height() + 16;
        // An item that would cross x 1490 starts a new line below the tallest one of the current
        // line. Two task rows of 654 fit, at x 10 and 678; a third would start at 1346 and end at
        // 2000, so it wraps.
        if (x + w > width - 10) {
            x = 10;
            y += rowH + 12;
            rowH = 0;
        }
        places.emplace_back(x, y, w, h);
        x += w + 14;
        rowH = std::max(rowH, h);
    }
    // rowH is the height of the last, unfinished line. If nothing matched, the sheet is still a
    // valid 1500 x 20.
    QImage sheet = canvas(width, y + rowH + 10, QColor(96, 99, 106));
    QPainter p(&sheet);
    for (int yy = 0; yy < sheet.height(); yy += 8)
        for (int xx = (yy / 8) % 2 * 8; xx < width; xx += 16)
            p.fillRect(xx, yy, 8, 8, QColor(110, 113, 120));
    for (size_t i = 0; i < items.size(); ++i) {
        const QRect r = places[i];
        // The folder is cut from the caption, and 40 extra pixels let a long name run on past its
        // picture.
        drawText(p, QRect(r.x(), r.y(), r.width() + 40, 14), QFileInfo(items[i].first).fileName(), 10, Qt::white, false,
                 Qt::AlignLeft | Qt::AlignVCenter);
        p.drawImage(r.x(), r.y() + 16, items[i].second);
    }
    return sheet;
}

// Puts the main window together at fixed positions as an example of the pictures in place. Without
// tasks it returns early with the empty-list picture; with tasks it adds four sample rows, the
// remove buttons, a play overlay and the scroll bar.
QImage mainWindowPreview(bool withTasks)
{
    // RGB32 makes the window opaque, which suits the later steps: they read and write its pixels
    // as plain colours and ignore alpha.
    QImage win = findPicture("Skin/main_bg.png")->draw().convertToFormat(QImage::Format_RGB32);
    QPainter p(&win);
    prepare(p);
    auto put = [&](const QString& file, int frame, int x, int y) { p.drawImage(x, y, frameOf(file, frame)); };
    put("Skin/btn_add_video.png", 0, 12, 21);
    put("Skin/btn_download_video.png", 1, 160, 21);
    put("Skin/btn_arrow.png", 0, 319, 21);
    put("Skin/btn_add_dvd.png", 0, 356, 21);
    put("Skin/btn_arrow.png", 0, 504, 21);
    // Without tasks the button shows its last frame instead of its first.
    put("Skin/btn_clear.png", withTasks ? 0 : 3, 565, 21);
    const char* tops[] = {"top_facebook", "top_twitter", "top_update", "top_option",
                          "top_help",     "top_menu",    "top_min",    "top_exit"};
    // The buttons are set one frame width apart, 26 pixels; the last starts at 736 + 26 * 7 = 918
    // and ends at 944, just inside the window.
    for (int i = 0; i < 8; ++i)
        put(QStringLiteral("Skin/%1.png").arg(QString::fromLatin1(tops[i])), i == 7 ? 1 : 0, 736 + 26 * i, 0);

    const ProfileArt mp4{QStringLiteral("mp4"), QStringLiteral("MP4 Video (H.264 + AAC)"), QStringLiteral(".mp4"), 2};
    put("Skin/btn_format.png", 0, 712, 98);
    p.setFont(QFont(uiFont(18, true)));
    p.setPen(Qt::white);
    // A frame of the format button is 190 wide, so 712 + 95 is its middle. Half the measured text
    // width centres the caption there, and 20 more moves it left. The measuring font must be the
    // one set on the painter above.
    p.drawText(QRect(712 + 95 - QFontMetrics(uiFont(18, true)).horizontalAdvance("MP4") / 2 - 20, 98 + 9, 120, 24),
               Qt::AlignLeft | Qt::AlignTop, QStringLiteral("MP4"));
    put("Skin/btn_settings.png", 0, 906, 98);
    p.drawImage(739, 143, profileLarge(mp4));
    const char* summary[] = {"Format: MP4", "Video Codec: H264", "Audio Codec: AAC"};
    for (int i = 0; i < 3; ++i)
        drawText(p, QRect(712, 384 + i * 18, 226, 16), QString::fromLatin1(summary[i]), 12, ink::text, false,
                 Qt::AlignLeft | Qt::AlignVCenter);
    put("Skin/switch.png", 0, 712, 449);
    drawText(p, QRect(760, 449, 170, 22), QStringLiteral("Merge into one file"), 12, ink::textDim, false,
             Qt::AlignLeft | Qt::AlignVCenter);
    put("Skin/btn_convert.png", 0, 712, 482);

    drawText(p, QRect(108, 570, 349, 14), QStringLiteral("/home/user/Brindle/OutputVideo/"), 11, QColor(150, 150, 150),
             false, Qt::AlignLeft | Qt::AlignVCenter);
    put("Skin/btn_browse.png", 0, 456, 566);
    put("Skin/btn_open_folder.png", 0, 479, 566);
    p.drawImage(QPoint(586, 569), findPicture("Skin/profile_bak.png")->draw().copy(0, 0, 349, 19));
    p.drawImage(591, 571, categoryIcon(2));
    drawText(p, QRect(611, 572, 300, 14), mp4.label, 12, ink::text, false, Qt::AlignLeft | Qt::AlignVCenter);

    if (!withTasks) {
        p.drawImage(0, 72, emptyList());
        return win;
    }
    // Rows of the task list composed as the list view does.
    const QImage mask = rowMask();
    // The rows are blended by writing pixels straight into win, so the painter on it ends first.
    p.end();
    struct Sample {
        RowKind kind;
        QImage thumb;
        const char* title;
        // Above 0 it draws the progress strip, the percentage and the word "Converting". The value
        // is not read for the download row, which has a fixed bar instead.
        int progress;
        bool ticked;
    };
    const Sample rows[] = {
        {RowKind::Current, sampleVideoThumb(200), "Holiday in the hills.mp4", 46, true},
        {RowKind::Normal, sampleVideoThumb(20), "Birthday party.mp4", 0, true},
        {RowKind::Normal, musicThumb(), "Evening concert.mp3", 0, false},
        {RowKind::Download, sampleVideoThumb(280), "Download Filename:Sailing lesson.mp4", -1, false},
    };
    for (int k = 0; k < 4; ++k) {
        const Sample& s = rows[k];
        // The row is finished as a separate picture, texts included, and only then blended, so the
        // mask acts on its contents as well as on its background.
        QImage r = row(s.kind);
        QPainter q(&r);
        prepare(q);
        q.drawImage(4, 1, s.thumb);
        const QColor inkc = ink::cardInk;
        // Takes the top of the text as y and adds 12, because drawText with a point expects the
        // baseline.
        auto t = [&](int x, int y, const QString& text, bool bold = false) {
            q.setFont(uiFont(11, bold));
            q.setPen(inkc);
            q.drawText(QPoint(x, y + 12), text);
        };
        if (s.kind == RowKind::Download) {
            t(151, 10, QString::fromLatin1(s.title));
            t(151, 38, QStringLiteral("Format : MP4"));
            // 62 * 4.49 is 278.38, cut to a bar 278 pixels wide.
            const QImage bar = progressDownload().scaled(int(62 * 4.49), 8);
            q.drawImage(152, 60, bar);
            t(151, 78,
              QStringLiteral("When the downloading is complete, it will be added to the list task automatically."));
        } else {
            q.drawImage(141, 4, checkBox(s.ticked));
            t(166, 7, QString::fromLatin1(s.title), true);
            t(146, 28, QStringLiteral("Source File:"), true);
            t(146, 42, QStringLiteral("Format: MP4"));
            t(217, 42, QStringLiteral("Duration: 00:03:12"));
            t(146, 57, QStringLiteral("Size: 48.2 MB"));
            t(217, 57, QStringLiteral("Resolution: 1280x720"));
            t(386, 28, QStringLiteral("Output File:"), true);
            t(386, 42, QStringLiteral("Format: MP4"));
            t(457, 42, QStringLiteral("Duration: 00:03:12"));
            t(386, 57, QStringLiteral("Size: 31 MB"));
            t(457, 57, QStringLiteral("Resolution: 1280x720"));
            q.drawImage(141, 80, rowIcon("speaker"));
            q.drawImage(283, 80, rowIcon("subtitles"));
            t(164, 84, QStringLiteral("aac, 2 ch"));
            t(304, 84, QStringLiteral("No Subtitle"));
            // The second row takes the cell at 37 * 3 = 111, the last of the four, which the table
            // lists as "edited". The other converting rows take the normal cell at 0.
            q.drawImage(573, 24, findPicture("Skin/edit_strip.png")->draw().copy(k == 1 ? 37 * 3 : 0, 0, 37, 51));
            if (s.progress > 0) {
                t(346, 43, QStringLiteral("%1%").arg(s.progress), true);
                q.setOpacity(185 / 255.0);
                // Multiplying before dividing keeps the integer result useful: 46 * 422 / 100 is
                // 194 pixels, while 46 / 100 alone would be 0.
                q.drawImage(QRect(142, 23, s.progress * 422 / 100, 53), progressConvert());
                // Restored at once, or the text and anything drawn later in this row would be
                // translucent too.
                q.setOpacity(1);
                t(490, 83, QStringLiteral("Converting"));
            }
        }
        // The painter lets go of the row before blendRow reads its pixels.
        q.end();
        // The first row starts 10 below the list's top at 72, and the rest follow 110 apart, at y
        // 82, 192, 302 and 412. At x 10 the 654 wide row ends at 664, within the window as
        // blendRow requires.
        blendRow(win, r, mask, QPoint(10, 72 + 10 + 110 * k));
    }
    // A new painter is opened only now that the direct pixel writes of the rows are done.
    QPainter after(&win);
    prepare(after);
    // Remove buttons at level 80 and a hovered play overlay on the first row.
    for (int k = 0; k < 4; ++k) {
        // The divisor is a floating-point number on purpose: 80 / 255 in integers would be 0 and
        // the buttons would vanish. The second row's button is drawn at full strength.
        after.setOpacity((k == 1 ? 255 : 80) / 255.0);
        after.drawImage(634, 72 + 10 + 110 * k + 5, removeButton());
    }
    after.setOpacity(1);
    // The overlay below is again written pixel by pixel, so this painter has to end here.
    after.end();
    // Both pictures are drawn once before the loops; calling the functions inside would draw them
    // anew for each of the 13000 pixels.
    const QImage ov = playOverlay(), om = playOverlayMask();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 130; ++x) {
            const int tx = 14, ty = 72 + 10 + 2;
            const QRgb b = win.pixel(tx + x, ty + y), o = ov.pixel(x, y), m = om.pixel(x, y);
            auto ch = [](int bg, int fg, int mm) {
                // With 255 as the middle number, a is the mask level itself and the blend equals
                // that of blendRow. A smaller number would lower all levels alike, with max
                // stopping them at 0: with 200, level 200 becomes 145 and level 40 becomes 0.
                const int a = std::max(0, mm + 255 - 255);
                return bg + (fg - bg) * a / 255;
            };
            win.setPixel(tx + x, ty + y,
                         qRgb(ch(qRed(b), qRed(o), qRed(m)), ch(qGreen(b), qGreen(o), qGreen(m)),
                              ch(qBlue(b), qBlue(o), qBlue(m))));
        }
    QPainter sb(&win);
    sb.drawImage(680, 72, frameOf("Skin/scroll_up.png", 0));
    // The track begins below the 17 pixel arrow, 72 + 17 = 89, and its 443 pixels end at 532,
    // where the lower arrow is drawn.
    sb.drawImage(QRect(680, 89, 17, 443), frameOf("Skin/scroll_track.png", 0));
    const QImage th = frameOf("Skin/scroll_thumb.png", 1);
    // 443 * 477 / 560 gives a thumb 377 pixels high after integer division.
    const int barh = 443 * 477 / 560;
    sb.drawImage(QRect(680, 89, 17, 5), th, QRect(0, 0, 17, 5));
    // Only the body is stretched, so the caps keep their shape. It runs from 94 for 367 pixels and
    // ends at 461, where the bottom cap from source rows 5 to 9 begins.
    sb.drawImage(QRect(680, 94, 17, barh - 10), th, QRect(0, 10, 17, 5));
    sb.drawImage(QRect(680, 89 + barh - 5, 17, 5), th, QRect(0, 5, 17, 5));
    // The grip comes after the body, which would otherwise cover it. It is 10 high, so taking 5
    // off the middle centres it on the thumb.
    sb.drawImage(QRect(680, 89 + barh / 2 - 5, 17, 10), th, QRect(0, 15, 17, 10));
    sb.drawImage(680, 532, frameOf("Skin/scroll_down.png", 0));
    return win;
}

} // namespace brindle::art
