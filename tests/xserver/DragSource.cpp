// A program of its own that offers files the way a file manager does: press in its window and
// drag; the paths come from the command line. Prints its window's id once shown, then the action
// the drop ended with ("copy", "move", "link" or "ignore"). It stays until it is ended, since the
// target asks it for the data after the drop.
#include <cstdio>

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

namespace {

class Source : public QWidget {
public:
    explicit Source(QList<QUrl> urls) : urls_(std::move(urls))
    {
        setWindowTitle(QStringLiteral("drag source"));
        setFixedSize(160, 120);
    }

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* mime = new QMimeData;
        mime->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        const Qt::DropAction a = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
        std::printf("%s\n",
                    a == Qt::CopyAction       ? "copy"
                        : a == Qt::MoveAction ? "move"
                        : a == Qt::LinkAction ? "link"
                                              : "ignore");
        std::fflush(stdout);
    }

private:
    QList<QUrl> urls_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i)
        urls.push_back(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    Source w(urls);
    w.move(40, 40);
    w.show();
    std::printf("%llu\n", static_cast<unsigned long long>(w.winId()));
    std::fflush(stdout);
    return app.exec();
}
