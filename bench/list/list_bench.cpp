// The task list's paint: composing the rows in view over the window background through the
// row mask and blitting the result into the window's 950 x 599 surface. The peer composes the
// same rows with QPainter (the mask as alpha channel, source-over) in the same run.
//   brindle-list-bench [--benchmark_repetitions=N ...]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include "ListGeometry.h"
#include "ListPictures.h"
#include "ProgramFolder.h"
#include "RowPainter.h"
#include "TVelScrollBar.h"
#include "TaskListView.h"

using namespace brindle;

namespace {

QApplication& app()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "brindle-list-bench";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

TaskPtr task(int i)
{
    TaskPtr t = TaskList::newTask();
    t->OutputBase = "Holiday_in_the_hills_part_" + std::to_string(i) + "_mp4_Output_" + std::to_string(i + 1);
    t->OutExt = ".mp4";
    t->SrcFormat = "MP4";
    t->DurationText = "00:03:12";
    t->SourceSizeText = "48 MB";
    t->OutputSizeText = "31 MB";
    t->SrcWidth = t->InWidth = 1280;
    t->SrcHeight = t->InHeight = 720;
    t->OutWidth = t->OutHeight = -1;
    t->Duration = t->TrimEnd = 192000000;
    t->Ticked = i % 3 != 2;
    t->Progress = i % 4 == 0 ? 46 : 0;
    t->StatusText = i % 4 == 0 ? "Remaining time: 00:01:12" : "";
    t->AudioList = {"English aac, 48000 Hz, stereo,1"};
    t->SubtitleList = {"None"};
    t->Thumbnail.allocate(130, 100, 24);
    for (size_t k = 0; k < t->Thumbnail.data.size(); ++k)
        t->Thumbnail.data[k] = static_cast<uint8_t>((k * 7 + i * 13) & 0xFF);
    return t;
}

struct Rig {
    QWidget host;
    TaskList tasks;
    ListPictures pictures = ListPictures::load(QStringLiteral(BRINDLE_PROGRAM_DIR "/Skin"));
    TVelScrollBar* bar;
    TaskListView* view;
    QImage background;
    QImage window{950, 599, QImage::Format_RGB32};

    explicit Rig(int count)
    {
        host.resize(950, 599);
        bar = new TVelScrollBar(&host);
        view = new TaskListView(tasks, pictures, bar, &host, &host);
        background =
            QImage(QStringLiteral(BRINDLE_PROGRAM_DIR "/Skin/main_bg.png")).convertToFormat(QImage::Format_RGB32);
        if (background.isNull()) {
            background = QImage(950, 599, QImage::Format_RGB32);
            background.fill(QColor(21, 22, 26));
        }
        view->setBackground(background.copy(0, 72, listgeo::BufferWidth, listgeo::PaintHeight));
        window = background.copy();
        for (int i = 0; i < count; ++i)
            tasks.append(task(i));
        tasks.setCurrentIndex(1);
        view->repaintList();
    }
    // The paint area into the window's surface, cut to its 660 pixels.
    void blit(const QImage& frame)
    {
        QPainter p(&window);
        p.drawImage(QPoint(0, 72), frame, QRect(0, 0, listgeo::PaintWidth, listgeo::PaintHeight));
    }
};

// Every row in view changed since the last paint (a batch reporting progress on all of them):
// seven rows composed afresh, blended and blitted.
void BM_ComposeAndBlit7Rows(benchmark::State& state)
{
    app();
    Rig rig(12);
    rig.bar->SetPosition(55); // seven rows are composed, two of them cut by the edges
    QImage frame;
    int progress = 1;
    for (auto _ : state) {
        progress = progress % 99 + 1;
        for (int k = 0; k < 7; ++k)
            rig.tasks.at(k).Progress = progress;
        rig.view->compose(frame);
        rig.blit(frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

// The highlight fading over an unchanged list: the rows are blended again, not drawn again.
void BM_HighlightFrame7Rows(benchmark::State& state)
{
    app();
    Rig rig(12);
    rig.bar->SetPosition(55);
    rig.view->handleMove(QPoint(60, 65 + 50));
    QImage frame;
    for (auto _ : state) {
        rig.view->highlightTick();
        rig.view->compose(frame);
        rig.blit(frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_Scroll1000Tasks(benchmark::State& state)
{
    app();
    Rig rig(1000);
    QImage frame;
    int position = 0;
    const int limit = rig.bar->MaxHeight() - rig.bar->ShowHeight();
    for (auto _ : state) {
        position = (position + 30) % limit;
        rig.bar->SetPosition(position);
        rig.view->compose(frame);
        rig.blit(frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

// The peer: the same rows, each made an ARGB picture whose alpha is the mask, drawn with
// QPainter's source-over over a copy of the background, then blitted.
void BM_PeerQPainter7Rows(benchmark::State& state)
{
    app();
    Rig rig(12);
    const QImage bg = rig.background.copy(0, 72, listgeo::BufferWidth, listgeo::PaintHeight);
    const QImage alpha = rig.pictures.rowMask.convertToFormat(QImage::Format_Grayscale8);
    QImage row;
    QImage frame;
    const int scroll = 55;
    for (auto _ : state) {
        frame = bg.copy();
        QPainter p(&frame);
        const int first = scroll / listgeo::RowHeight;
        const int y0 = listgeo::TopMargin - scroll % listgeo::RowHeight;
        RowLook look;
        for (int i = 0; i < listgeo::MaxVisibleRows && first + i < rig.tasks.count(); ++i) {
            const int k = first + i;
            look.current = k == rig.tasks.currentIndex();
            composeRow(row, rig.tasks.at(k), look, rig.pictures);
            QImage argb = row.convertToFormat(QImage::Format_ARGB32);
            argb.setAlphaChannel(alpha);
            p.drawImage(listgeo::RowLeft, y0 + listgeo::RowHeight * i, argb);
            p.setOpacity(80 / 255.0);
            p.drawImage(listgeo::RemoveX, y0 + listgeo::RowHeight * i + listgeo::RemoveDy, rig.pictures.removeButton);
            p.setOpacity(1);
        }
        p.end();
        rig.blit(frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

} // namespace

BENCHMARK(BM_ComposeAndBlit7Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightFrame7Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scroll1000Tasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerQPainter7Rows)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
